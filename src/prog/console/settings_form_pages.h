// The pages the P610 and Z610 settings forms share, built by one code: the
// window frame and the "Information", "Connections" (without the broker
// choice), "Server groups", "Network", "Password" and "Update" pages, with
// the same object names, places, limits and starting states in both. Each
// form adds its own pages, tab order and focus order.
#pragma once

#include "console/form_widgets.h"

#include <QRect>

#include <initializer_list>
#include <vector>

class QCheckBox;
class QComboBox;
class QDialog;
class QFormLayout;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpacerItem;
class QTabWidget;
class QTreeWidget;
class QVBoxLayout;
class QWidget;

inline constexpr int kSettingsFormWidth = 555;
inline constexpr int kSettingsFormHeight = 395;

// A free widget at its fixed place within its page.
template <class Part>
Part* NewPlaced(QWidget* page, const char* name, int x, int y, int width, int height) {
    auto* part = NewNamed<Part>(page, name);
    part->setGeometry(QRect(x, y, width, height));
    return part;
}

// A layout nested in another, so made without a parent widget.
template <class Layout>
Layout* NewNestedLayout(const char* name) {
    auto* layout = new Layout();
    layout->setObjectName(name);
    return layout;
}

class SettingsFormPages {
public:
    // Window and frame.
    QGridLayout* gridLayout_2 = nullptr;
    QTabWidget* tabWidget = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QSpacerItem* horizontalSpacer = nullptr;
    QPushButton* pushButtonApply = nullptr;
    QPushButton* pushButtonCancel = nullptr;

    // "Information".
    QWidget* tabInformation = nullptr;
    QGroupBox* groupBox = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QLabel* labelDeviceName = nullptr;
    QLineEdit* lineEditDeviceName = nullptr;
    QGroupBox* groupBoxDeviceInformation = nullptr;
    QFormLayout* formLayout = nullptr;
    QLabel* labelDeviceID = nullptr;
    QLabel* labelDeviceIDValue = nullptr;
    QLabel* labelSerialNumber = nullptr;
    QLabel* labelSerialNumberValue = nullptr;
    QLabel* labelMACAddress = nullptr;
    QLabel* labelMACAddressValue = nullptr;
    QLabel* labelIpAddress = nullptr;
    QLabel* labelIpAddressValue = nullptr;
    QLabel* labelFirmwareVersion = nullptr;
    QLabel* labelFirmwareVersionValue = nullptr;
    QLabel* labelSchemaID = nullptr;
    QLabel* labelSchemaIDValue = nullptr;

    // "Connections".
    QWidget* tabConnectionSettings = nullptr;
    QLabel* labelManual = nullptr;
    QLabel* labelAutoconnectTo = nullptr;
    QRadioButton* radioButtonAutoconnectTo = nullptr;
    QComboBox* comboBoxAutoconnectTo = nullptr;
    QRadioButton* radioButtonManualConnectionOptions = nullptr;
    QCheckBox* checkBoxAutoDiscoveredConnections = nullptr;
    QCheckBox* checkBoxManualIPorHostname = nullptr;
    QCheckBox* checkBoxGroupList = nullptr;

    // "Server groups".
    QWidget* tabManageGroups = nullptr;
    QPushButton* pushButtonRefreshServerList = nullptr;
    QWidget* layoutWidget_2 = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QTreeWidget* srvList = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QSpacerItem* verticalSpacer = nullptr;
    QPushButton* pushButtonUp = nullptr;
    QPushButton* pushButtonDown = nullptr;
    QPushButton* pushButtonMoveRight = nullptr;
    QPushButton* pushButtonAddGroup = nullptr;
    QPushButton* pushButtonAddServer = nullptr;
    QPushButton* pushButtonRemove = nullptr;
    QSpacerItem* verticalSpacer_2 = nullptr;
    QTreeWidget* srvGroups = nullptr;

    // "Login": the parts both forms have; each form makes and places them.
    QWidget* tabLoginSettings = nullptr;
    QGroupBox* groupBoxSleepIfIdleFor = nullptr;
    QComboBox* comboBoxSleepIfIdle = nullptr;
    QGroupBox* groupBoxAutologinSettings = nullptr;
    QGridLayout* gridLayout_3 = nullptr;
    QLabel* labelDomain = nullptr;
    QLabel* labelUser = nullptr;
    QLabel* labelPassword = nullptr;
    QLabel* labelProgram = nullptr;
    QLabel* labelFolder = nullptr;

    // "Network".
    QWidget* tabNetwork = nullptr;
    QGroupBox* groupBoxIpConfiguration = nullptr;
    QGridLayout* gridLayout_4 = nullptr;
    QLabel* labelInterface = nullptr;
    QLabel* labelOptimizeFor = nullptr;
    QComboBox* comboBoxInterface = nullptr;
    QComboBox* comboBoxOptimizeFor = nullptr;
    QRadioButton* radioButtonDHCP = nullptr;
    QRadioButton* radioButtonStatic = nullptr;
    QLabel* labelIP = nullptr;
    QLineEdit* lineEditIpAddress = nullptr;
    QLabel* labelNetmask = nullptr;
    QLineEdit* lineEditNetmask = nullptr;
    QLabel* labelGateway = nullptr;
    QLineEdit* lineEditGateway = nullptr;
    QLabel* labelDNS1 = nullptr;
    QLineEdit* lineEditDNS1 = nullptr;
    QLabel* labelDNS2 = nullptr;
    QLineEdit* lineEditDNS2 = nullptr;

    // "Password".
    QWidget* tabPassword = nullptr;
    QRadioButton* radioButtonNoPassword = nullptr;
    QRadioButton* radioButtonRequirePassword = nullptr;
    QGroupBox* groupBoxPassword = nullptr;
    QGridLayout* gridLayout_5 = nullptr;
    QLabel* labelNewPassword = nullptr;
    QLineEdit* lineEditNewPassword = nullptr;
    QLabel* labelConfirmPassword = nullptr;
    QLineEdit* lineEditConfirmPassword = nullptr;

    // "Update".
    QWidget* tabUpdate = nullptr;
    QGroupBox* groupBoxAutomaticUpdate = nullptr;
    QVBoxLayout* verticalLayout_5 = nullptr;
    QCheckBox* checkBoxAutoUpdate = nullptr;
    QGroupBox* groupBoxUpdateMethod = nullptr;
    QVBoxLayout* verticalLayout_6 = nullptr;
    QRadioButton* radioButtonUpdateMethodSubNet = nullptr;
    QRadioButton* radioButtonUpdateMethodFtpDir = nullptr;
    QGroupBox* groupBoxFtpCredentials = nullptr;
    QGridLayout* gridLayout_6 = nullptr;
    QLabel* labelFtpUrl = nullptr;
    QLineEdit* lineEditFtpUrl = nullptr;
    QLabel* labelFtpUserName = nullptr;
    QLineEdit* lineEditFtpUser = nullptr;
    QLabel* labelFtpPassword = nullptr;
    QLineEdit* lineEditFtpPassword = nullptr;
    QLabel* labelFtpConfirmPassword = nullptr;
    QLineEdit* lineEditConfirmFtpPassword = nullptr;

protected:
    // The object name (unless the dialog has one), the fixed size, the frame
    // grid with the button row and the tab widget.
    void setupWindow(QDialog* dialog, const char* name);
    // `fields_grow`: every non-fixed field of "Device Information" takes the
    // available width; else the toolkit's default growth.
    void setupInformationPage(bool fields_grow);
    // `autoconnect_y`: the forms place "Autoconnect to:" a pixel apart.
    void setupConnectionsPage(int autoconnect_y);
    void setupServerGroupsPage();
    void setupNetworkPage();
    void setupPasswordPage();
    void setupUpdatePage();
    // The texts of the shared pages, of the captions both "Login" pages have
    // and of the button row, in `context`; empties the value labels and
    // refills the two network combo boxes.
    void retranslateSharedPages(const char* context);
    // The titles of the shared tabs, in `context`. A page the dialog removed
    // has no index, and its title is left alone.
    void retitleSharedTabs(const char* context);

    // The focus order through `groups`, one after the other.
    static void setFocusChain(QDialog* dialog, std::initializer_list<std::vector<QWidget*>> groups);
    // The tab bar, the device name and the connection choice.
    std::vector<QWidget*> connectionsFocusOrder() const;
    std::vector<QWidget*> networkFocusOrder() const;
    // The "Password" and "Update" pages, then the button row.
    std::vector<QWidget*> passwordAndUpdateFocusOrder() const;
};

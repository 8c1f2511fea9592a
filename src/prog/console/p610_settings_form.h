// The form of the P610 settings dialog: one fixed-size window with eight
// tabs holding every field of a P610 device's settings. A plain record of
// pointers to its widgets, layouts and spacers, named by their object names;
// the widgets belong to the dialog it is set up on. It holds no logic: the
// dialog fills the lists and values and connects the signals.
#pragma once

class QCheckBox;
class QComboBox;
class QDialog;
class QFormLayout;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpacerItem;
class QTabWidget;
class QTreeWidget;
class QVBoxLayout;
class QWidget;

inline constexpr int kP610SettingsWidth = 555;
inline constexpr int kP610SettingsHeight = 395;

class Ui_P610Settings {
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
    QRadioButton* radioButtonConnectionBroker = nullptr;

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

    // "Login".
    QWidget* tabLoginSettings = nullptr;
    QGroupBox* groupBoxScreenResolution = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QListWidget* listWidgetResolution = nullptr;
    QGroupBox* groupBoxVerticalRefreshRate = nullptr;
    QVBoxLayout* verticalLayout_3 = nullptr;
    QComboBox* comboBoxVerticalRefreshRate = nullptr;
    QGroupBox* groupBoxSleepIfIdleFor = nullptr;
    QVBoxLayout* verticalLayout_4 = nullptr;
    QComboBox* comboBoxSleepIfIdle = nullptr;
    QGroupBox* groupBoxAutologinSettings = nullptr;
    QGridLayout* gridLayout_3 = nullptr;
    QCheckBox* checkBoxEnableAutoLogin = nullptr;
    QLabel* labelDomain = nullptr;
    QLineEdit* lineEditDomain = nullptr;
    QLabel* labelUser = nullptr;
    QLineEdit* lineEditUser = nullptr;
    QLabel* labelPassword = nullptr;
    QLineEdit* lineEditPassword = nullptr;
    QCheckBox* checkBoxKioskMode = nullptr;
    QLabel* labelProgram = nullptr;
    QLineEdit* lineEditProgram = nullptr;
    QPushButton* pushButtonBrowse = nullptr;
    QLabel* labelFolder = nullptr;
    QLineEdit* lineEditFolder = nullptr;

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

    // "Broker".
    QWidget* tabBroker = nullptr;
    QGridLayout* gridLayout_14 = nullptr;
    QSpacerItem* verticalSpacerBrokerTop = nullptr;
    QSpacerItem* horizontalSpacerBrokerLeft = nullptr;
    QGridLayout* gridLayout = nullptr;
    QSpacerItem* horizontalSpacerBrokerRight = nullptr;
    QSpacerItem* verticalSpacerBrokerBottom = nullptr;
    QLabel* labelBroker = nullptr;
    QComboBox* comboBoxBroker = nullptr;
    QLabel* labelBrokerServer = nullptr;
    QLineEdit* lineEditBrokerServer = nullptr;
    QLabel* labelBrokerPort = nullptr;
    QLineEdit* lineEditBrokerPort = nullptr;
    QLabel* labelBrokerSecure = nullptr;
    QCheckBox* checkBoxBrokerSecure = nullptr;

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

    // Creates, names, places and limits the widgets on `dialog`, sets the
    // focus order, sets the texts and shows the first tab.
    void setupUi(QDialog* dialog);
    // Every visible text, in the translation context "P610Settings"; empties
    // the value labels and refills the three fixed combo boxes.
    void retranslateUi(QDialog* dialog);

private:
    void setupFrame(QDialog* dialog);
    void setupInformationPage();
    void setupConnectionsPage();
    void setupServerGroupsPage();
    void setupLoginPage();
    void setupNetworkPage();
    void setupBrokerPage();
    void setupPasswordPage();
    void setupUpdatePage();
    void setupFocusOrder(QDialog* dialog);
};

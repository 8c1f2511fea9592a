// The pages the P610 and Z610 settings forms share: their widgets, places,
// limits and starting states, and their texts.
#include "console/settings_form_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFont>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The field limits of the form; the dialog sets the others.
constexpr int kFtpUrlLength = 127;
constexpr int kFtpUserLength = 20;
constexpr int kFtpPasswordLength = 127;

QLabel* NewValueLabel(QWidget* parent, const char* name) {
    auto* label = NewNamed<QLabel>(parent, name);
    QFont font;
    font.setBold(true);
    font.setWeight(75);
    label->setFont(font);
    return label;
}

QLabel* NewNote(QWidget* page, const char* name, int x, int y, int width, int height) {
    auto* note = NewPlaced<QLabel>(page, name, x, y, width, height);
    note->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
    note->setWordWrap(true);
    return note;
}

QLineEdit* NewMaskedEdit(QWidget* parent, const char* name, int max_length) {
    auto* edit = NewLimitedEdit(parent, name, max_length);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QLineEdit* NewMonospaceEdit(QWidget* parent, const char* name) {
    auto* edit = NewNamed<QLineEdit>(parent, name);
    QFont font;
    font.setFamily(QStringLiteral("DejaVu Sans Mono"));
    edit->setFont(font);
    return edit;
}

QSpacerItem* NewSmallGap() { return new QSpacerItem(1, 7, QSizePolicy::Minimum, QSizePolicy::Fixed); }

}  // namespace

void SettingsFormPages::setupWindow(QDialog* dialog, const char* name) {
    if (dialog->objectName().isEmpty()) dialog->setObjectName(name);
    dialog->resize(kSettingsFormWidth, kSettingsFormHeight);
    dialog->setMinimumSize(kSettingsFormWidth, kSettingsFormHeight);
    dialog->setMaximumSize(kSettingsFormWidth, kSettingsFormHeight);

    gridLayout_2 = NewNamed<QGridLayout>(dialog, "gridLayout_2");
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName("horizontalLayout");
    horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer);
    pushButtonApply = NewNamed<QPushButton>(dialog, "pushButtonApply");
    horizontalLayout->addWidget(pushButtonApply);
    pushButtonCancel = NewNamed<QPushButton>(dialog, "pushButtonCancel");
    horizontalLayout->addWidget(pushButtonCancel);
    gridLayout_2->addLayout(horizontalLayout, 1, 0);

    tabWidget = NewNamed<QTabWidget>(dialog, "tabWidget");
    gridLayout_2->addWidget(tabWidget, 0, 0);
}

void SettingsFormPages::setupInformationPage(bool fields_grow) {
    tabInformation = NewNamed<QWidget>(nullptr, "tabInformation");
    groupBox = NewPlaced<QGroupBox>(tabInformation, "groupBox", 10, 10, 511, 54);
    horizontalLayout_2 = NewNamed<QHBoxLayout>(groupBox, "horizontalLayout_2");
    labelDeviceName = NewNamed<QLabel>(groupBox, "labelDeviceName");
    lineEditDeviceName = NewNamed<QLineEdit>(groupBox, "lineEditDeviceName");
    horizontalLayout_2->addWidget(labelDeviceName);
    horizontalLayout_2->addWidget(lineEditDeviceName);

    groupBoxDeviceInformation = NewPlaced<QGroupBox>(tabInformation, "groupBoxDeviceInformation", 10, 70, 511, 148);
    formLayout = NewNamed<QFormLayout>(groupBoxDeviceInformation, "formLayout");
    if (fields_grow) formLayout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    QWidget* box = groupBoxDeviceInformation;
    const struct {
        QLabel*& caption;
        const char* caption_name;
        QLabel*& value;
        const char* value_name;
    } rows[] = {
        {labelDeviceID, "labelDeviceID", labelDeviceIDValue, "labelDeviceIDValue"},
        {labelSerialNumber, "labelSerialNumber", labelSerialNumberValue, "labelSerialNumberValue"},
        {labelMACAddress, "labelMACAddress", labelMACAddressValue, "labelMACAddressValue"},
        {labelIpAddress, "labelIpAddress", labelIpAddressValue, "labelIpAddressValue"},
        {labelFirmwareVersion, "labelFirmwareVersion", labelFirmwareVersionValue, "labelFirmwareVersionValue"},
        {labelSchemaID, "labelSchemaID", labelSchemaIDValue, "labelSchemaIDValue"},
    };
    int row = 0;
    for (const auto& r : rows) {
        r.caption = NewNamed<QLabel>(box, r.caption_name);
        r.value = NewValueLabel(box, r.value_name);
        formLayout->setWidget(row, QFormLayout::LabelRole, r.caption);
        formLayout->setWidget(row, QFormLayout::FieldRole, r.value);
        ++row;
    }
}

void SettingsFormPages::setupConnectionsPage(int autoconnect_y) {
    QWidget* page = tabConnectionSettings = NewNamed<QWidget>(nullptr, "tabConnectionSettings");
    labelManual = NewNote(page, "labelManual", 20, 20, 501, 28);
    labelAutoconnectTo = NewNote(page, "labelAutoconnectTo", 20, 60, 501, 28);
    radioButtonAutoconnectTo = NewPlaced<QRadioButton>(page, "radioButtonAutoconnectTo", 60, autoconnect_y, 111, 18);
    comboBoxAutoconnectTo = NewPlaced<QComboBox>(page, "comboBoxAutoconnectTo", 170, 100, 231, 23);
    radioButtonManualConnectionOptions =
        NewPlaced<QRadioButton>(page, "radioButtonManualConnectionOptions", 60, 140, 311, 18);
    checkBoxAutoDiscoveredConnections =
        NewPlaced<QCheckBox>(page, "checkBoxAutoDiscoveredConnections", 90, 170, 281, 18);
    checkBoxManualIPorHostname = NewPlaced<QCheckBox>(page, "checkBoxManualIPorHostname", 90, 190, 281, 18);
    checkBoxGroupList = NewPlaced<QCheckBox>(page, "checkBoxGroupList", 90, 210, 281, 18);
}

void SettingsFormPages::setupServerGroupsPage() {
    tabManageGroups = NewNamed<QWidget>(nullptr, "tabManageGroups");
    pushButtonRefreshServerList =
        NewPlaced<QPushButton>(tabManageGroups, "pushButtonRefreshServerList", 10, 5, 150, 25);
    QWidget* row = layoutWidget_2 = NewPlaced<QWidget>(tabManageGroups, "layoutWidget_2", 10, 40, 511, 261);
    horizontalLayout_3 = NewNamed<QHBoxLayout>(row, "horizontalLayout_3");
    horizontalLayout_3->setContentsMargins(0, 0, 0, 0);
    srvList = NewNamed<QTreeWidget>(row, "srvList");
    horizontalLayout_3->addWidget(srvList);

    verticalLayout = NewNestedLayout<QVBoxLayout>("verticalLayout");
    verticalSpacer = NewSmallGap();
    verticalLayout->addItem(verticalSpacer);
    pushButtonUp = NewNamed<QPushButton>(row, "pushButtonUp");
    pushButtonDown = NewNamed<QPushButton>(row, "pushButtonDown");
    pushButtonMoveRight = NewNamed<QPushButton>(row, "pushButtonMoveRight");
    pushButtonAddGroup = NewNamed<QPushButton>(row, "pushButtonAddGroup");
    pushButtonAddServer = NewNamed<QPushButton>(row, "pushButtonAddServer");
    pushButtonRemove = NewNamed<QPushButton>(row, "pushButtonRemove");
    for (QPushButton* button :
         {pushButtonUp, pushButtonDown, pushButtonMoveRight, pushButtonAddGroup, pushButtonAddServer, pushButtonRemove})
        verticalLayout->addWidget(button);
    verticalSpacer_2 = NewSmallGap();
    verticalLayout->addItem(verticalSpacer_2);
    horizontalLayout_3->addLayout(verticalLayout);

    srvGroups = NewNamed<QTreeWidget>(row, "srvGroups");
    horizontalLayout_3->addWidget(srvGroups);
}

void SettingsFormPages::setupNetworkPage() {
    tabNetwork = NewNamed<QWidget>(nullptr, "tabNetwork");
    QWidget* box = groupBoxIpConfiguration =
        NewPlaced<QGroupBox>(tabNetwork, "groupBoxIpConfiguration", 130, 20, 266, 261);
    gridLayout_4 = NewNamed<QGridLayout>(box, "gridLayout_4");
    labelInterface = NewNamed<QLabel>(box, "labelInterface");
    labelOptimizeFor = NewNamed<QLabel>(box, "labelOptimizeFor");
    comboBoxInterface = NewNamed<QComboBox>(box, "comboBoxInterface");
    comboBoxOptimizeFor = NewNamed<QComboBox>(box, "comboBoxOptimizeFor");
    comboBoxOptimizeFor->setEnabled(false);
    radioButtonDHCP = NewNamed<QRadioButton>(box, "radioButtonDHCP");
    radioButtonStatic = NewNamed<QRadioButton>(box, "radioButtonStatic");
    labelIP = NewNamed<QLabel>(box, "labelIP");
    lineEditIpAddress = NewNamed<QLineEdit>(box, "lineEditIpAddress");
    labelNetmask = NewNamed<QLabel>(box, "labelNetmask");
    lineEditNetmask = NewNamed<QLineEdit>(box, "lineEditNetmask");
    labelGateway = NewNamed<QLabel>(box, "labelGateway");
    lineEditGateway = NewMonospaceEdit(box, "lineEditGateway");
    labelDNS1 = NewNamed<QLabel>(box, "labelDNS1");
    lineEditDNS1 = NewMonospaceEdit(box, "lineEditDNS1");
    labelDNS2 = NewNamed<QLabel>(box, "labelDNS2");
    lineEditDNS2 = NewMonospaceEdit(box, "lineEditDNS2");
    QWidget* const rows[][2] = {
        {labelInterface, labelOptimizeFor},
        {comboBoxInterface, comboBoxOptimizeFor},
        {radioButtonDHCP, radioButtonStatic},
        {labelIP, lineEditIpAddress},
        {labelNetmask, lineEditNetmask},
        {labelGateway, lineEditGateway},
        {labelDNS1, lineEditDNS1},
        {labelDNS2, lineEditDNS2},
    };
    int row = 0;
    for (const auto& pair : rows) {
        gridLayout_4->addWidget(pair[0], row, 0);
        gridLayout_4->addWidget(pair[1], row, 1);
        ++row;
    }
}

void SettingsFormPages::setupPasswordPage() {
    QWidget* page = tabPassword = NewNamed<QWidget>(nullptr, "tabPassword");
    radioButtonNoPassword = NewPlaced<QRadioButton>(page, "radioButtonNoPassword", 20, 20, 501, 18);
    radioButtonRequirePassword = NewPlaced<QRadioButton>(page, "radioButtonRequirePassword", 20, 50, 501, 18);
    QWidget* box = groupBoxPassword = NewPlaced<QGroupBox>(page, "groupBoxPassword", 20, 90, 261, 91);
    gridLayout_5 = NewNamed<QGridLayout>(box, "gridLayout_5");
    labelNewPassword = NewNamed<QLabel>(box, "labelNewPassword");
    lineEditNewPassword = NewPasswordEdit(box, "lineEditNewPassword");
    labelConfirmPassword = NewNamed<QLabel>(box, "labelConfirmPassword");
    lineEditConfirmPassword = NewPasswordEdit(box, "lineEditConfirmPassword");
    gridLayout_5->addWidget(labelNewPassword, 0, 0);
    gridLayout_5->addWidget(lineEditNewPassword, 0, 1);
    gridLayout_5->addWidget(labelConfirmPassword, 1, 0);
    gridLayout_5->addWidget(lineEditConfirmPassword, 1, 1);
}

void SettingsFormPages::setupUpdatePage() {
    QWidget* page = tabUpdate = NewNamed<QWidget>(nullptr, "tabUpdate");
    groupBoxAutomaticUpdate = NewPlaced<QGroupBox>(page, "groupBoxAutomaticUpdate", 10, 10, 511, 52);
    verticalLayout_5 = NewNamed<QVBoxLayout>(groupBoxAutomaticUpdate, "verticalLayout_5");
    checkBoxAutoUpdate = NewNamed<QCheckBox>(groupBoxAutomaticUpdate, "checkBoxAutoUpdate");
    verticalLayout_5->addWidget(checkBoxAutoUpdate);

    groupBoxUpdateMethod = NewPlaced<QGroupBox>(page, "groupBoxUpdateMethod", 10, 70, 511, 76);
    verticalLayout_6 = NewNamed<QVBoxLayout>(groupBoxUpdateMethod, "verticalLayout_6");
    radioButtonUpdateMethodSubNet = NewNamed<QRadioButton>(groupBoxUpdateMethod, "radioButtonUpdateMethodSubNet");
    radioButtonUpdateMethodFtpDir = NewNamed<QRadioButton>(groupBoxUpdateMethod, "radioButtonUpdateMethodFtpDir");
    verticalLayout_6->addWidget(radioButtonUpdateMethodSubNet);
    verticalLayout_6->addWidget(radioButtonUpdateMethodFtpDir);

    QWidget* box = groupBoxFtpCredentials = NewPlaced<QGroupBox>(page, "groupBoxFtpCredentials", 10, 150, 511, 151);
    gridLayout_6 = NewNamed<QGridLayout>(box, "gridLayout_6");
    labelFtpUrl = NewNamed<QLabel>(box, "labelFtpUrl");
    lineEditFtpUrl = NewLimitedEdit(box, "lineEditFtpUrl", kFtpUrlLength);
    labelFtpUserName = NewNamed<QLabel>(box, "labelFtpUserName");
    lineEditFtpUser = NewLimitedEdit(box, "lineEditFtpUser", kFtpUserLength);
    labelFtpPassword = NewNamed<QLabel>(box, "labelFtpPassword");
    lineEditFtpPassword = NewMaskedEdit(box, "lineEditFtpPassword", kFtpPasswordLength);
    labelFtpConfirmPassword = NewNamed<QLabel>(box, "labelFtpConfirmPassword");
    lineEditConfirmFtpPassword = NewMaskedEdit(box, "lineEditConfirmFtpPassword", kFtpPasswordLength);
    QWidget* const rows[][2] = {{labelFtpUrl, lineEditFtpUrl},
                                {labelFtpUserName, lineEditFtpUser},
                                {labelFtpPassword, lineEditFtpPassword},
                                {labelFtpConfirmPassword, lineEditConfirmFtpPassword}};
    int row = 0;
    for (const auto& pair : rows) {
        gridLayout_6->addWidget(pair[0], row, 0);
        gridLayout_6->addWidget(pair[1], row, 1);
        ++row;
    }
}

void SettingsFormPages::retranslateSharedPages(const char* context) {
    const auto tr = [context](const char* text) { return QCoreApplication::translate(context, text); };
    pushButtonApply->setText(tr("Apply"));
    pushButtonCancel->setText(tr("Cancel"));

    groupBox->setTitle(QString());
    labelDeviceName->setText(tr("Device name:"));
    groupBoxDeviceInformation->setTitle(tr("Device Information"));
    labelDeviceID->setText(tr("Device ID:"));
    labelSerialNumber->setText(tr("Serial Number:"));
    labelMACAddress->setText(tr("MAC Address:"));
    labelIpAddress->setText(tr("IP Address:"));
    labelFirmwareVersion->setText(tr("Firmware Version:"));
    labelSchemaID->setText(tr("Schema ID:"));
    for (QLabel* value : {labelDeviceIDValue, labelSerialNumberValue, labelMACAddressValue, labelIpAddressValue,
                          labelFirmwareVersionValue, labelSchemaIDValue})
        value->setText(QString());

    labelManual->setText(tr("At least one connection option must be selected before settings can be saved."));
    labelAutoconnectTo->setText(tr("Use Server groups tab to change server groups in drop down list below."));
    radioButtonAutoconnectTo->setText(tr("Autoconnect to:"));
    radioButtonManualConnectionOptions->setText(tr("Manual connection options"));
    checkBoxAutoDiscoveredConnections->setText(tr("Auto-discovered connections"));
    checkBoxManualIPorHostname->setText(tr("IP address or hostname "));
    checkBoxGroupList->setText(tr("Server group list"));

    pushButtonRefreshServerList->setText(tr("Refresh server list"));
    srvList->headerItem()->setText(0, tr("1"));
    pushButtonUp->setText(tr("Up"));
    pushButtonDown->setText(tr("Down"));
    pushButtonMoveRight->setText(tr(">>"));
    pushButtonAddGroup->setText(tr("Add group..."));
    pushButtonAddServer->setText(tr("Add server..."));
    pushButtonRemove->setText(tr("Remove"));
    srvGroups->headerItem()->setText(0, tr("1"));

    groupBoxSleepIfIdleFor->setTitle(tr(" Sleep if idle for"));
    labelDomain->setText(tr("Domain:"));
    labelUser->setText(tr("User*:"));
    labelPassword->setText(tr("Password*:"));
    labelProgram->setText(tr("Program:"));
    labelFolder->setText(tr("Folder:"));

    groupBoxIpConfiguration->setTitle(tr("Network configuration"));
    labelInterface->setText(tr("Interface:"));
    labelOptimizeFor->setText(tr("Optimize for:"));
    comboBoxInterface->clear();
    comboBoxInterface->addItems({tr("Ethernet"), tr("Wireless")});
    comboBoxOptimizeFor->clear();
    comboBoxOptimizeFor->addItems({tr("LAN"), tr("WAN")});
    radioButtonDHCP->setText(tr("DHCP"));
    radioButtonStatic->setText(tr("Static IP address"));
    labelIP->setText(tr("IP address:"));
    labelNetmask->setText(tr("Subnet mask:"));
    labelGateway->setText(tr("Default gateway:"));
    labelDNS1->setText(tr("Preffered DNS server:"));
    labelDNS2->setText(tr("Alternate DNS server:"));

    radioButtonNoPassword->setText(tr("No password for Setup"));
    radioButtonRequirePassword->setText(tr("Require password to enter Setup (password cannot be recovered)"));
    groupBoxPassword->setTitle(tr("New password"));
    labelNewPassword->setText(tr("Type password:"));
    labelConfirmPassword->setText(tr("Retype password:"));

    groupBoxAutomaticUpdate->setTitle(tr("Automatic update"));
    checkBoxAutoUpdate->setText(
        tr("Automatically download and install the latest firmware every time the device powers on"));
    groupBoxUpdateMethod->setTitle(tr("Update method"));
    radioButtonUpdateMethodSubNet->setText(tr("Search and update from LAN"));
    radioButtonUpdateMethodFtpDir->setText(tr("Search and update from FTP server"));
    groupBoxFtpCredentials->setTitle(tr("FTP server credentials"));
    labelFtpUrl->setText(tr("URL:"));
    labelFtpUserName->setText(tr("User name:"));
    labelFtpPassword->setText(tr("Type password:"));
    labelFtpConfirmPassword->setText(tr("Retype password:"));
}

void SettingsFormPages::retitleSharedTabs(const char* context) {
    const struct {
        QWidget* page;
        const char* title;
    } tabs[] = {
        {tabInformation, "Information"}, {tabConnectionSettings, "Connections"}, {tabManageGroups, "Server groups"},
        {tabLoginSettings, "Login"},           {tabNetwork, "Network"},             {tabPassword, "Password"},
        {tabUpdate, "Update"},
    };
    for (const auto& tab : tabs)
        tabWidget->setTabText(tabWidget->indexOf(tab.page), QCoreApplication::translate(context, tab.title));
}

void SettingsFormPages::setFocusChain(QDialog* dialog, std::initializer_list<std::vector<QWidget*>> groups) {
    QWidget* previous = nullptr;
    for (const std::vector<QWidget*>& group : groups)
        for (QWidget* widget : group) {
            if (previous) dialog->setTabOrder(previous, widget);
            previous = widget;
        }
}

std::vector<QWidget*> SettingsFormPages::connectionsFocusOrder() const {
    return {tabWidget,
            lineEditDeviceName,
            radioButtonAutoconnectTo,
            comboBoxAutoconnectTo,
            radioButtonManualConnectionOptions,
            checkBoxAutoDiscoveredConnections,
            checkBoxManualIPorHostname,
            checkBoxGroupList};
}

std::vector<QWidget*> SettingsFormPages::networkFocusOrder() const {
    return {comboBoxInterface, comboBoxOptimizeFor, radioButtonDHCP, radioButtonStatic,
            lineEditIpAddress, lineEditNetmask,     lineEditGateway, lineEditDNS1,
            lineEditDNS2};
}

std::vector<QWidget*> SettingsFormPages::passwordAndUpdateFocusOrder() const {
    return {radioButtonNoPassword,
            radioButtonRequirePassword,
            lineEditNewPassword,
            lineEditConfirmPassword,
            checkBoxAutoUpdate,
            radioButtonUpdateMethodSubNet,
            radioButtonUpdateMethodFtpDir,
            lineEditFtpUrl,
            lineEditFtpUser,
            lineEditFtpPassword,
            lineEditConfirmFtpPassword,
            pushButtonApply,
            pushButtonCancel};
}

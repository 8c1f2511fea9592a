// The P610 settings form: the window frame, the focus order and the texts.
// The pages are in p610_settings_form_pages.cpp.
#include "console/p610_settings_form.h"

#include "console/form_widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

// Up to five decimal digits, none required; blanks shown as spaces.
constexpr const char* kBrokerPortMask = "99999; ";

}  // namespace

void Ui_P610Settings::setupUi(QDialog* dialog) {
    if (dialog->objectName().isEmpty()) dialog->setObjectName("P610Settings");
    dialog->resize(kP610SettingsWidth, kP610SettingsHeight);
    dialog->setMinimumSize(kP610SettingsWidth, kP610SettingsHeight);
    dialog->setMaximumSize(kP610SettingsWidth, kP610SettingsHeight);
    setupFrame(dialog);

    setupInformationPage();
    setupConnectionsPage();
    setupServerGroupsPage();
    setupLoginPage();
    setupNetworkPage();
    setupBrokerPage();
    setupPasswordPage();
    setupUpdatePage();
    for (QWidget* page : {tabInformation, tabConnectionSettings, tabManageGroups, tabLoginSettings, tabNetwork,
                          tabBroker, tabPassword, tabUpdate})
        tabWidget->addTab(page, QString());

    setupFocusOrder(dialog);
    retranslateUi(dialog);
    tabWidget->setCurrentIndex(0);
    QMetaObject::connectSlotsByName(dialog);
}

void Ui_P610Settings::setupFrame(QDialog* dialog) {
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

void Ui_P610Settings::setupFocusOrder(QDialog* dialog) {
    QWidget* const order[] = {
        tabWidget,
        lineEditDeviceName,
        radioButtonAutoconnectTo,
        comboBoxAutoconnectTo,
        radioButtonManualConnectionOptions,
        checkBoxAutoDiscoveredConnections,
        checkBoxManualIPorHostname,
        checkBoxGroupList,
        radioButtonConnectionBroker,
        pushButtonRefreshServerList,
        srvList,
        pushButtonUp,
        pushButtonDown,
        pushButtonMoveRight,
        pushButtonAddGroup,
        pushButtonAddServer,
        pushButtonRemove,
        srvGroups,
        listWidgetResolution,
        comboBoxVerticalRefreshRate,
        comboBoxSleepIfIdle,
        checkBoxEnableAutoLogin,
        lineEditDomain,
        lineEditUser,
        lineEditPassword,
        checkBoxKioskMode,
        lineEditProgram,
        pushButtonBrowse,
        lineEditFolder,
        comboBoxInterface,
        comboBoxOptimizeFor,
        radioButtonDHCP,
        radioButtonStatic,
        lineEditIpAddress,
        lineEditNetmask,
        lineEditGateway,
        lineEditDNS1,
        lineEditDNS2,
        comboBoxBroker,
        lineEditBrokerServer,
        lineEditBrokerPort,
        checkBoxBrokerSecure,
        radioButtonNoPassword,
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
        pushButtonCancel,
    };
    for (std::size_t i = 1; i < std::size(order); ++i) dialog->setTabOrder(order[i - 1], order[i]);
}

void Ui_P610Settings::retranslateUi(QDialog* dialog) {
    const auto tr = [](const char* text) { return QCoreApplication::translate("P610Settings", text); };
    dialog->setWindowTitle(tr("P-Series P610 Device Settings"));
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
    radioButtonConnectionBroker->setText(tr("Connection broker"));

    pushButtonRefreshServerList->setText(tr("Refresh server list"));
    srvList->headerItem()->setText(0, tr("1"));
    pushButtonUp->setText(tr("Up"));
    pushButtonDown->setText(tr("Down"));
    pushButtonMoveRight->setText(tr(">>"));
    pushButtonAddGroup->setText(tr("Add group..."));
    pushButtonAddServer->setText(tr("Add server..."));
    pushButtonRemove->setText(tr("Remove"));
    srvGroups->headerItem()->setText(0, tr("1"));

    groupBoxScreenResolution->setTitle(tr("Video resolution"));
    groupBoxVerticalRefreshRate->setTitle(tr("Vertical refresh rate"));
    groupBoxSleepIfIdleFor->setTitle(tr(" Sleep if idle for"));
    groupBoxAutologinSettings->setTitle(tr("Autologin settings"));
    checkBoxEnableAutoLogin->setText(tr("Enable automatic login"));
    labelDomain->setText(tr("Domain:"));
    labelUser->setText(tr("User*:"));
    labelPassword->setText(tr("Password*:"));
    checkBoxKioskMode->setText(tr("Kiosk mode (no desktop)"));
    labelProgram->setText(tr("Program:"));
    pushButtonBrowse->setText(tr("Browse..."));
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

    labelBroker->setText(tr("Broker:"));
    comboBoxBroker->clear();
    comboBoxBroker->addItems({tr("VMWARE VIEW")});
    labelBrokerServer->setText(tr("Connection server:"));
    labelBrokerPort->setText(tr("Port number:"));
    lineEditBrokerPort->setInputMask(QString::fromLatin1(kBrokerPortMask));
    labelBrokerSecure->setText(tr("SSL:"));
    checkBoxBrokerSecure->setText(tr("Use secure connection (SSL)"));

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

    const struct {
        QWidget* page;
        const char* title;
    } tabs[] = {
        {tabInformation, QT_TRANSLATE_NOOP("P610Settings", "Information")},
        {tabConnectionSettings, QT_TRANSLATE_NOOP("P610Settings", "Connections")},
        {tabManageGroups, QT_TRANSLATE_NOOP("P610Settings", "Server groups")},
        {tabLoginSettings, QT_TRANSLATE_NOOP("P610Settings", "Login")},
        {tabNetwork, QT_TRANSLATE_NOOP("P610Settings", "Network")},
        {tabBroker, QT_TRANSLATE_NOOP("P610Settings", "Broker")},
        {tabPassword, QT_TRANSLATE_NOOP("P610Settings", "Password")},
        {tabUpdate, QT_TRANSLATE_NOOP("P610Settings", "Update")},
    };
    // A page the dialog removed has no index, and its title is left alone.
    for (const auto& tab : tabs) tabWidget->setTabText(tabWidget->indexOf(tab.page), tr(tab.title));
}

// The P610 settings form set up on a bare dialog, headless: names, places,
// limits, starting states, exclusive choices, focus order and texts.
#include "console/settings/p610_settings_form.h"
#include "settings_form_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTranslator>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using P610FormTest = SettingsFormFixture<Ui_P610Settings>;

// Every widget and named layout of the form, in the focus order where they
// take part in it.
const char* const kFocusOrder[] = {
    "tabWidget",
    "lineEditDeviceName",
    "radioButtonAutoconnectTo",
    "comboBoxAutoconnectTo",
    "radioButtonManualConnectionOptions",
    "checkBoxAutoDiscoveredConnections",
    "checkBoxManualIPorHostname",
    "checkBoxGroupList",
    "radioButtonConnectionBroker",
    "pushButtonRefreshServerList",
    "srvList",
    "pushButtonUp",
    "pushButtonDown",
    "pushButtonMoveRight",
    "pushButtonAddGroup",
    "pushButtonAddServer",
    "pushButtonRemove",
    "srvGroups",
    "listWidgetResolution",
    "comboBoxVerticalRefreshRate",
    "comboBoxSleepIfIdle",
    "checkBoxEnableAutoLogin",
    "lineEditDomain",
    "lineEditUser",
    "lineEditPassword",
    "checkBoxKioskMode",
    "lineEditProgram",
    "pushButtonBrowse",
    "lineEditFolder",
    "comboBoxInterface",
    "comboBoxOptimizeFor",
    "radioButtonDHCP",
    "radioButtonStatic",
    "lineEditIpAddress",
    "lineEditNetmask",
    "lineEditGateway",
    "lineEditDNS1",
    "lineEditDNS2",
    "comboBoxBroker",
    "lineEditBrokerServer",
    "lineEditBrokerPort",
    "checkBoxBrokerSecure",
    "radioButtonNoPassword",
    "radioButtonRequirePassword",
    "lineEditNewPassword",
    "lineEditConfirmPassword",
    "checkBoxAutoUpdate",
    "radioButtonUpdateMethodSubNet",
    "radioButtonUpdateMethodFtpDir",
    "lineEditFtpUrl",
    "lineEditFtpUser",
    "lineEditFtpPassword",
    "lineEditConfirmFtpPassword",
    "pushButtonApply",
    "pushButtonCancel",
};

const char* const kOtherNames[] = {
    "gridLayout_2",
    "horizontalLayout",
    "tabInformation",
    "groupBox",
    "labelDeviceName",
    "groupBoxDeviceInformation",
    "labelDeviceID",
    "labelDeviceIDValue",
    "labelSerialNumber",
    "labelSerialNumberValue",
    "labelMACAddress",
    "labelMACAddressValue",
    "labelIpAddress",
    "labelIpAddressValue",
    "labelFirmwareVersion",
    "labelFirmwareVersionValue",
    "labelSchemaID",
    "labelSchemaIDValue",
    "tabConnectionSettings",
    "labelManual",
    "labelAutoconnectTo",
    "tabManageGroups",
    "layoutWidget_2",
    "tabLoginSettings",
    "groupBoxScreenResolution",
    "groupBoxVerticalRefreshRate",
    "groupBoxSleepIfIdleFor",
    "groupBoxAutologinSettings",
    "labelDomain",
    "labelUser",
    "labelPassword",
    "labelProgram",
    "labelFolder",
    "tabNetwork",
    "groupBoxIpConfiguration",
    "labelInterface",
    "labelOptimizeFor",
    "labelIP",
    "labelNetmask",
    "labelGateway",
    "labelDNS1",
    "labelDNS2",
    "tabBroker",
    "gridLayout_14",
    "gridLayout",
    "labelBroker",
    "labelBrokerServer",
    "labelBrokerPort",
    "labelBrokerSecure",
    "tabPassword",
    "groupBoxPassword",
    "labelNewPassword",
    "labelConfirmPassword",
    "tabUpdate",
    "groupBoxAutomaticUpdate",
    "groupBoxUpdateMethod",
    "groupBoxFtpCredentials",
    "labelFtpUrl",
    "labelFtpUserName",
    "labelFtpPassword",
    "labelFtpConfirmPassword",
};

TEST_F(P610FormTest, EveryPartHasItsObjectNameAndTheTabsTheirOrder) {
    EXPECT_EQ(dialog.objectName(), "P610Settings");
    for (const char* name : kFocusOrder) EXPECT_NE(Find<QObject>(name), nullptr) << name;
    for (const char* name : kOtherNames) EXPECT_NE(Find<QObject>(name), nullptr) << name;
    EXPECT_EQ(Find<QTreeWidget>("srvGroups"), ui.srvGroups);
    EXPECT_EQ(Find<QLineEdit>("lineEditConfirmFtpPassword"), ui.lineEditConfirmFtpPassword);

    const std::pair<const char*, const char*> tabs[] = {{"tabInformation", "Information"},
                                                        {"tabConnectionSettings", "Connections"},
                                                        {"tabManageGroups", "Server groups"},
                                                        {"tabLoginSettings", "Login"},
                                                        {"tabNetwork", "Network"},
                                                        {"tabBroker", "Broker"},
                                                        {"tabPassword", "Password"},
                                                        {"tabUpdate", "Update"}};
    ASSERT_EQ(ui.tabWidget->count(), static_cast<int>(std::size(tabs)));
    for (int i = 0; i < ui.tabWidget->count(); ++i) {
        EXPECT_EQ(ui.tabWidget->widget(i)->objectName(), tabs[i].first);
        EXPECT_EQ(ui.tabWidget->tabText(i), tabs[i].second);
    }

    QDialog named;
    named.setObjectName("KeptName");
    Ui_P610Settings other;
    other.setupUi(&named);
    EXPECT_EQ(named.objectName(), "KeptName");
}

TEST_F(P610FormTest, TheWindowKeepsItsFixedSize) {
    dialog.show();
    for (const QSize asked : {QSize(800, 600), QSize(100, 80), QSize(555, 200)}) {
        dialog.resize(asked);
        EXPECT_EQ(dialog.size(), QSize(555, 395)) << asked.width() << "x" << asked.height();
    }
    EXPECT_EQ(dialog.minimumSize(), QSize(555, 395));
    EXPECT_EQ(dialog.maximumSize(), QSize(555, 395));
}

TEST_F(P610FormTest, FreeWidgetsStandAtTheirPlaces) {
    const std::pair<const char*, QRect> places[] = {
        {"groupBox", {10, 10, 511, 54}},
        {"groupBoxDeviceInformation", {10, 70, 511, 148}},
        {"labelManual", {20, 10, 501, 42}},
        {"labelAutoconnectTo", {20, 54, 501, 42}},
        {"radioButtonAutoconnectTo", {60, 101, 171, 22}},
        {"comboBoxAutoconnectTo", {240, 100, 231, 23}},
        {"radioButtonManualConnectionOptions", {60, 138, 311, 22}},
        {"checkBoxAutoDiscoveredConnections", {90, 168, 281, 20}},
        {"checkBoxManualIPorHostname", {90, 188, 281, 20}},
        {"checkBoxGroupList", {90, 208, 281, 20}},
        {"radioButtonConnectionBroker", {60, 250, 311, 18}},
        {"pushButtonRefreshServerList", {10, 5, 150, 25}},
        {"layoutWidget_2", {10, 40, 511, 261}},
        {"groupBoxScreenResolution", {10, 10, 211, 291}},
        {"groupBoxVerticalRefreshRate", {230, 10, 141, 61}},
        {"groupBoxSleepIfIdleFor", {380, 10, 141, 61}},
        {"groupBoxAutologinSettings", {230, 80, 292, 221}},
        {"groupBoxIpConfiguration", {70, 20, 386, 261}},
        {"radioButtonNoPassword", {20, 20, 501, 18}},
        {"radioButtonRequirePassword", {20, 50, 501, 18}},
        {"groupBoxPassword", {20, 90, 261, 91}},
        {"groupBoxAutomaticUpdate", {10, 10, 511, 66}},
        {"groupBoxUpdateMethod", {10, 80, 511, 70}},
        {"groupBoxFtpCredentials", {10, 154, 511, 147}},
    };
    dialog.show();
    for (const auto& [name, place] : places) EXPECT_EQ(Find(name)->geometry(), place) << name;
}

TEST_F(P610FormTest, LimitedFieldsRefuseFurtherTyping) {
    const std::pair<QLineEdit*, int> limits[] = {
        {ui.lineEditNewPassword, 16}, {ui.lineEditConfirmPassword, 16}, {ui.lineEditFtpUser, 20},
        {ui.lineEditFtpUrl, 127},     {ui.lineEditFtpPassword, 127},    {ui.lineEditConfirmFtpPassword, 127},
    };
    for (const auto& [edit, limit] : limits) {
        QTest::keyClicks(edit, QString(limit + 5, 'x'));
        EXPECT_EQ(edit->text().size(), limit) << edit->objectName().toStdString();
    }
    for (QLineEdit* edit : {ui.lineEditPassword, ui.lineEditNewPassword, ui.lineEditConfirmPassword,
                            ui.lineEditFtpPassword, ui.lineEditConfirmFtpPassword})
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password) << edit->objectName().toStdString();
    EXPECT_EQ(ui.lineEditFtpUser->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(ui.lineEditGateway->font().family(), "DejaVu Sans Mono");
    EXPECT_NE(ui.lineEditIpAddress->font().family(), "DejaVu Sans Mono");
}

TEST_F(P610FormTest, TheBrokerPortTakesUpToFiveDigitsOnlyAndMayStayEmpty) {
    QLineEdit* port = ui.lineEditBrokerPort;
    EXPECT_EQ(port->inputMask(), "99999");  // blanks shown as spaces, the default
    EXPECT_EQ(port->text(), "");
    const std::pair<QString, QString> typed[] = {
        {"1234567", "12345"}, {"443", "443"}, {"ab", ""}, {"-8", "8"}, {"8a0+1", "801"}};
    for (const auto& [keys, kept] : typed) {
        port->clear();
        port->setFocus();
        port->home(false);
        QTest::keyClicks(port, keys);
        EXPECT_EQ(port->text().trimmed(), kept) << keys.toStdString();
    }
}

TEST_F(P610FormTest, StartsEmptyUncheckedAndEnabledButOptimizeFor) {
    EXPECT_EQ(ui.tabWidget->currentIndex(), 0);
    EXPECT_FALSE(ui.comboBoxOptimizeFor->isEnabled());
    EXPECT_EQ(ui.comboBoxOptimizeFor->currentText(), "LAN");
    EXPECT_EQ(ui.comboBoxInterface->currentText(), "Ethernet");
    EXPECT_EQ(ui.comboBoxInterface->count(), 2);
    EXPECT_EQ(ui.comboBoxBroker->count(), 1);
    EXPECT_EQ(ui.comboBoxBroker->currentText(), "VMWARE VIEW");
    for (const auto* widget : dialog.findChildren<QWidget*>())
        EXPECT_EQ(widget->isEnabled(), widget != ui.comboBoxOptimizeFor) << widget->objectName().toStdString();
    for (const auto* edit : dialog.findChildren<QLineEdit*>())
        EXPECT_TRUE(edit->text().trimmed().isEmpty()) << edit->objectName().toStdString();
    for (const auto* button : dialog.findChildren<QAbstractButton*>())
        EXPECT_FALSE(button->isChecked()) << button->objectName().toStdString();
    for (const QLabel* value : {ui.labelDeviceIDValue, ui.labelSerialNumberValue, ui.labelMACAddressValue,
                                ui.labelIpAddressValue, ui.labelFirmwareVersionValue, ui.labelSchemaIDValue}) {
        EXPECT_TRUE(value->text().isEmpty());
        EXPECT_TRUE(value->font().bold());
    }
    EXPECT_EQ(ui.srvList->headerItem()->text(0), "1");
    EXPECT_EQ(ui.checkBoxManualIPorHostname->text(), "IP address or hostname ");
    EXPECT_EQ(ui.groupBoxSleepIfIdleFor->title(), " Sleep if idle for");
    EXPECT_EQ(ui.labelDNS1->text(), "Preffered DNS server:");

    // Setting the texts again puts the fixed lists back on their first item.
    ui.comboBoxInterface->setCurrentIndex(1);
    ui.comboBoxOptimizeFor->setCurrentIndex(1);
    ui.retranslateUi(&dialog);
    EXPECT_EQ(ui.comboBoxInterface->currentText(), "Ethernet");
    EXPECT_EQ(ui.comboBoxOptimizeFor->currentText(), "LAN");
    EXPECT_EQ(ui.comboBoxBroker->count(), 1);
}

TEST_F(P610FormTest, ChoicesExcludeOnlyTheirOwnGroup) {
    const std::vector<std::vector<QRadioButton*>> groups = {
        {ui.radioButtonAutoconnectTo, ui.radioButtonManualConnectionOptions, ui.radioButtonConnectionBroker},
        {ui.radioButtonDHCP, ui.radioButtonStatic},
        {ui.radioButtonNoPassword, ui.radioButtonRequirePassword},
        {ui.radioButtonUpdateMethodSubNet, ui.radioButtonUpdateMethodFtpDir},
    };
    for (const auto& group : groups) group.front()->setChecked(true);
    for (const auto& group : groups) {
        for (QRadioButton* chosen : group) {
            chosen->click();
            for (QRadioButton* other : group) EXPECT_EQ(other->isChecked(), other == chosen);
            // Each other group still holds its one choice.
            for (const auto& other_group : groups)
                EXPECT_EQ(std::count_if(other_group.begin(), other_group.end(),
                                        [](const QRadioButton* b) { return b->isChecked(); }),
                          1);
        }
    }

    const QList<QCheckBox*> manual{ui.checkBoxAutoDiscoveredConnections, ui.checkBoxManualIPorHostname,
                                   ui.checkBoxGroupList};
    for (QCheckBox* box : manual) box->click();
    for (QCheckBox* box : manual) EXPECT_TRUE(box->isChecked());
    ui.checkBoxManualIPorHostname->click();
    EXPECT_TRUE(ui.checkBoxAutoDiscoveredConnections->isChecked());
    EXPECT_FALSE(ui.checkBoxManualIPorHostname->isChecked());
    EXPECT_TRUE(ui.checkBoxGroupList->isChecked());
    EXPECT_TRUE(ui.radioButtonConnectionBroker->isChecked()) << "check boxes are no connection choice";
}

TEST_F(P610FormTest, TheFocusChainFollowsThePagesInOrder) {
    const QStringList expected = NameList(kFocusOrder);
    EXPECT_EQ(WalkFocusChain(ui.tabWidget, expected), expected);
}

TEST_F(P610FormTest, TextsAreTranslatedInTheFormsContext) {
    BracketTranslator translator("P610Settings");
    QCoreApplication::installTranslator(&translator);
    ui.retranslateUi(&dialog);
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(dialog.windowTitle(), "[P-Series P610 Device Settings]");
    EXPECT_EQ(ui.tabWidget->tabText(5), "[Broker]");
    EXPECT_EQ(ui.labelDNS1->text(), "[Preffered DNS server:]");
    EXPECT_EQ(ui.comboBoxOptimizeFor->itemText(1), "[WAN]");
    EXPECT_EQ(ui.labelIpAddressValue->text(), "");

    // A page the dialog took out keeps the others' titles in place.
    ui.tabWidget->removeTab(ui.tabWidget->indexOf(ui.tabNetwork));
    ui.retranslateUi(&dialog);
    EXPECT_EQ(ui.tabWidget->tabText(4), "Broker");
    EXPECT_EQ(ui.tabWidget->tabText(5), "Password");
}

}  // namespace

// The Z610 settings form set up on a bare dialog, headless: the shared
// pages as in the P610 form, seven tabs, the three station columns with
// their grid places, limits, masks, focus order and the form's own texts.
#include "console/settings/z610_settings_form.h"
#include "settings_form_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTranslator>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using Z610FormTest = SettingsFormFixture<Ui_Z610Settings>;

// The list serves two tests: each name must exist in the form, and the walk with the Tab key must
// meet them in this order. On the login page the walk goes row by row across the stations, with
// each program field followed by its Browse button. A widget that takes the focus needs its place
// here when it is added to the form.
const char* const kFocusOrder[] = {
    "tabWidget",
    "lineEditDeviceName",
    "radioButtonAutoconnectTo",
    "comboBoxAutoconnectTo",
    "radioButtonManualConnectionOptions",
    "checkBoxAutoDiscoveredConnections",
    "checkBoxManualIPorHostname",
    "checkBoxGroupList",
    "pushButtonRefreshServerList",
    "srvList",
    "srvGroups",
    "pushButtonUp",
    "pushButtonDown",
    "pushButtonMoveRight",
    "pushButtonAddGroup",
    "pushButtonAddServer",
    "pushButtonRemove",
    "comboBoxResolution",
    "comboBoxSleepIfIdle",
    "checkBoxEnableAutoLogin_1",
    "checkBoxEnableAutoLogin_2",
    "checkBoxEnableAutoLogin_3",
    "lineEditDomain_1",
    "lineEditDomain_2",
    "lineEditDomain_3",
    "lineEditUser_1",
    "lineEditUser_2",
    "lineEditUser_3",
    "lineEditPassword_1",
    "lineEditPassword_2",
    "lineEditPassword_3",
    "checkBoxKioskMode_1",
    "checkBoxKioskMode_2",
    "checkBoxKioskMode_3",
    "lineEditProgram_1",
    "pushButtonBrowse_1",
    "lineEditProgram_2",
    "pushButtonBrowse_2",
    "lineEditProgram_3",
    "pushButtonBrowse_3",
    "lineEditFolder_1",
    "lineEditFolder_2",
    "lineEditFolder_3",
    "comboBoxInterface",
    "comboBoxOptimizeFor",
    "radioButtonDHCP",
    "radioButtonStatic",
    "lineEditIpAddress",
    "lineEditNetmask",
    "lineEditGateway",
    "lineEditDNS1",
    "lineEditDNS2",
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

TEST_F(Z610FormTest, SevenTabsWithTheSharedPartsAndNoBrokerOrRefreshRate) {
    EXPECT_EQ(dialog.objectName(), "Z610Settings");
    EXPECT_EQ(dialog.windowTitle(), "Z-Series Z610 Device Settings");
    for (const char* name : kFocusOrder) EXPECT_NE(Find<QObject>(name), nullptr) << name;
    // These names are looked up apart from the focus list because labels, group boxes and the grid
    // are not stops in the walk.
    for (const char* name : {"labelEnableAutomaticLogin", "labelEnableKioskMode", "groupBoxVideoSettings",
                             "groupBoxSleepIfIdleFor", "groupBoxAutologinSettings", "gridLayout_3",
                             "groupBoxDeviceInformation", "labelSchemaIDValue", "groupBoxFtpCredentials"})
        EXPECT_NE(Find<QObject>(name), nullptr) << name;
    // A name without a station number, such as checkBoxEnableAutoLogin, must be absent as well:
    // with three stations each such box carries the suffix _1, _2 or _3.
    for (const char* absent : {"radioButtonConnectionBroker", "tabBroker", "comboBoxBroker",
                               "comboBoxVerticalRefreshRate", "listWidgetResolution", "checkBoxEnableAutoLogin"})
        EXPECT_EQ(Find<QObject>(absent), nullptr) << absent;

    // The position in this table is the tab index. The dialog tests address pages by the same
    // numbers, for example Login as 3 and Password as 5, so moving a tab affects them too.
    const std::pair<const char*, const char*> tabs[] = {{"tabInformation", "Information"},
                                                        {"tabConnectionSettings", "Connections"},
                                                        {"tabManageGroups", "Server groups"},
                                                        {"tabLoginSettings", "Login"},
                                                        {"tabNetwork", "Network"},
                                                        {"tabPassword", "Password"},
                                                        {"tabUpdate", "Update"}};
    ASSERT_EQ(ui.tabWidget->count(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(ui.tabWidget->widget(i)->objectName(), tabs[i].first);
        EXPECT_EQ(ui.tabWidget->tabText(i), tabs[i].second);
    }
    EXPECT_EQ(ui.tabWidget->currentIndex(), 0);

    dialog.show();
    // One request is larger than the form and one smaller. Both must end at 555 by 395, so a
    // minimum or a maximum size alone would not pass.
    for (const QSize asked : {QSize(800, 600), QSize(100, 80)}) {
        dialog.resize(asked);
        EXPECT_EQ(dialog.size(), QSize(555, 395));
    }
}

TEST_F(Z610FormTest, FreeWidgetsStandAtTheirPlaces) {
    // Each rectangle is x, y, width and height relative to the widget's parent. The resolution box
    // at 10, 20 therefore lies inside its group box and not at that point of the page.
    const std::pair<const char*, QRect> places[] = {
        {"radioButtonAutoconnectTo", {60, 101, 171, 22}},
        {"comboBoxAutoconnectTo", {240, 100, 231, 23}},
        {"radioButtonManualConnectionOptions", {60, 138, 311, 22}},
        {"groupBoxVideoSettings", {10, 10, 181, 51}},
        {"comboBoxResolution", {10, 20, 160, 20}},
        {"groupBoxSleepIfIdleFor", {390, 10, 131, 51}},
        {"comboBoxSleepIfIdle", {10, 20, 111, 20}},
        {"groupBoxAutologinSettings", {10, 70, 511, 231}},
        {"groupBoxPassword", {20, 90, 261, 91}},
        {"groupBoxFtpCredentials", {10, 154, 511, 147}},
    };
    // Geometry is read after showing, when Qt has laid out the pages' contents.
    dialog.show();
    for (const auto& [name, place] : places) EXPECT_EQ(Find(name)->geometry(), place) << name;
}

TEST_F(Z610FormTest, StationColumnsHoldTheirGridCells) {
    // The row span has no field because it must be 1 for all the cells listed.
    struct Cell {
        const char* name;
        int row, column, column_span;
    };
    // The grid has eight columns. Labels stand in column 0, station 1 has columns 1 to 3, station
    // 2 has 4 and 5, station 3 has 6 and 7. Where a label spans two columns, as in rows 0 and 4,
    // station 1 starts at 2. In the program row the Browse button takes the last column of its
    // station: 3, 5 and 7.
    const Cell cells[] = {
        {"labelEnableAutomaticLogin", 0, 0, 2},
        {"checkBoxEnableAutoLogin_1", 0, 2, 2},
        {"checkBoxEnableAutoLogin_2", 0, 4, 2},
        {"checkBoxEnableAutoLogin_3", 0, 6, 2},
        {"labelDomain", 1, 0, 1},
        {"lineEditDomain_1", 1, 1, 3},
        {"lineEditDomain_2", 1, 4, 2},
        {"lineEditDomain_3", 1, 6, 2},
        {"lineEditUser_1", 2, 1, 3},
        {"lineEditUser_2", 2, 4, 2},
        {"lineEditPassword_1", 3, 1, 3},
        {"lineEditPassword_3", 3, 6, 2},
        {"labelEnableKioskMode", 4, 0, 2},
        {"checkBoxKioskMode_1", 4, 2, 2},
        {"checkBoxKioskMode_3", 4, 6, 2},
        {"lineEditProgram_1", 5, 1, 2},
        {"pushButtonBrowse_1", 5, 3, 1},
        {"lineEditProgram_2", 5, 4, 1},
        {"pushButtonBrowse_2", 5, 5, 1},
        {"lineEditProgram_3", 5, 6, 1},
        {"pushButtonBrowse_3", 5, 7, 1},
        {"lineEditFolder_1", 6, 1, 3},
        {"lineEditFolder_2", 6, 4, 2},
        {"lineEditFolder_3", 6, 6, 2},
    };
    for (const Cell& cell : cells) {
        SCOPED_TRACE(cell.name);
        const int index = ui.gridLayout_3->indexOf(Find(cell.name));
        // indexOf answers -1 for a widget that is not in this grid, and asking for the position of
        // such an index would tell nothing.
        ASSERT_GE(index, 0);
        int row = 0, column = 0, row_span = 0, column_span = 0;
        ui.gridLayout_3->getItemPosition(index, &row, &column, &row_span, &column_span);
        EXPECT_EQ(row, cell.row);
        EXPECT_EQ(column, cell.column);
        EXPECT_EQ(row_span, 1);
        EXPECT_EQ(column_span, cell.column_span);
    }
    // Z610StationsOf gathers the widgets of a station under an index from 0, while captions and
    // object names count from 1. The check of the name's last digit catches a widget filed under
    // the wrong station.
    const auto stations = Z610StationsOf(ui);
    for (int i = 0; i < 3; ++i) {
        const QString station = QStringLiteral("Station %1").arg(i + 1);
        EXPECT_EQ(stations[i].autoLogin->text(), station);
        EXPECT_EQ(stations[i].kiosk->text(), station);
        EXPECT_EQ(stations[i].browse->text(), "Browse...");
        EXPECT_TRUE(stations[i].user->objectName().endsWith(QString::number(i + 1)));
    }
}

TEST_F(Z610FormTest, SevenPasswordFieldsAreMaskedAndLimitsAreThoseOfTheForm) {
    const auto stations = Z610StationsOf(ui);
    for (QLineEdit* edit : {stations[0].password, stations[1].password, stations[2].password, ui.lineEditNewPassword,
                            ui.lineEditConfirmPassword, ui.lineEditFtpPassword, ui.lineEditConfirmFtpPassword})
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password) << edit->objectName().toStdString();
    // The loop above shows that the seven known fields are masked. Counting over all line edits
    // shows the reverse, that no other field is masked: three stations, two for setup and two for
    // FTP.
    const QList<QLineEdit*> edits = dialog.findChildren<QLineEdit*>();
    EXPECT_EQ(std::count_if(edits.begin(), edits.end(),
                            [](const QLineEdit* e) { return e->echoMode() == QLineEdit::Password; }),
              7);
    // A limit of 200 in this table stands for a field the form does not limit. User and folder are
    // listed with it to show that text beyond 200 characters is still taken.
    const std::pair<QLineEdit*, int> limits[] = {
        {ui.lineEditNewPassword, 16}, {ui.lineEditConfirmPassword, 16}, {ui.lineEditFtpUser, 20},
        {ui.lineEditFtpUrl, 127},     {ui.lineEditFtpPassword, 127},    {ui.lineEditConfirmFtpPassword, 127},
        {stations[1].user, 200},      {stations[2].folder, 200},
    };
    for (const auto& [edit, limit] : limits) {
        // Five characters more than the limit are typed. A field limited to 16 receives 21 and
        // keeps 16; an entry with 200 receives 205 and must keep them all.
        QTest::keyClicks(edit, QString(limit + 5, 'x'));
        EXPECT_EQ(edit->text().size(), limit + (limit == 200 ? 5 : 0)) << edit->objectName().toStdString();
    }
}

TEST_F(Z610FormTest, ChoicesExcludeEachOtherAndTheFocusPassesTheServerTreeToTheGroupTree) {
    ui.radioButtonAutoconnectTo->click();
    ui.radioButtonManualConnectionOptions->click();
    EXPECT_FALSE(ui.radioButtonAutoconnectTo->isChecked());
    ui.radioButtonAutoconnectTo->click();
    EXPECT_FALSE(ui.radioButtonManualConnectionOptions->isChecked());
    // DHCP belongs to a different set of radio buttons. If the sets were not kept apart, this
    // click would clear the choice made on the connections page.
    ui.radioButtonDHCP->click();
    EXPECT_TRUE(ui.radioButtonAutoconnectTo->isChecked()) << "another group's choice";

    // The walk starts at the tab widget and is compared name by name, so the server tree must lead
    // directly to the group tree, with no stop between them.
    const QStringList expected = NameList(kFocusOrder);
    EXPECT_EQ(WalkFocusChain(ui.tabWidget, expected), expected);
}

TEST_F(Z610FormTest, TextsAreTranslatedInTheFormsOwnContext) {
    BracketTranslator translator("Z610Settings");
    QCoreApplication::installTranslator(&translator);
    // The texts are set anew while the translator is installed, since they are looked up at this
    // call. A text asked for in another context than Z610Settings would come back without
    // brackets.
    ui.retranslateUi(&dialog);
    // The translator is a local object and the application is shared, so it is taken out again
    // before later tests look up texts.
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(dialog.windowTitle(), "[Z-Series Z610 Device Settings]");
    EXPECT_EQ(ui.tabWidget->tabText(5), "[Password]");
    EXPECT_EQ(ui.labelDNS1->text(), "[Preffered DNS server:]") << "shared pages too";
    EXPECT_EQ(ui.checkBoxKioskMode_3->text(), "[Station 3]");
    // Combo box entries are translated one by one, apart from the captions, and so get a check of
    // their own.
    EXPECT_EQ(ui.comboBoxInterface->itemText(1), "[Wireless]");
}

}  // namespace

// The Z610 settings form: the shared pages in its tab order, its "Login"
// page with the three station columns, the focus order and the texts.
#include "console/z610_settings_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>

// The order of the calls matters. The pages are built first, because the focus order and the texts
// both go through the widget pointers the page methods fill in, and those are null until then. The
// texts come after the tabs exist.
void Ui_Z610Settings::setupUi(QDialog* dialog) {
    setupWindow(dialog, "Z610Settings");

    setupInformationPage(false);
    setupConnectionsPage(102);
    setupServerGroupsPage();
    setupLoginPage();
    setupNetworkPage();
    setupPasswordPage();
    setupUpdatePage();
    // The order of this list is the tab order, and LoadSettings relies on it: in profile mode the
    // network page is removed by its index, 4, counting from tabInformation at 0. A page inserted
    // before tabNetwork moves that index, so kNetworkPageIndex has to change with it. addTab also
    // gives each page its parent.
    for (QWidget* page : {tabInformation, tabConnectionSettings, tabManageGroups, tabLoginSettings, tabNetwork,
                          tabPassword, tabUpdate})
        tabWidget->addTab(page, QString());

    // Qt links the tab order only between widgets of one window, so this has to wait until the
    // pages have joined the tab widget.
    setupFocusOrder(dialog);
    retranslateUi(dialog);
    tabWidget->setCurrentIndex(0);
    // Looks through the dialog's children for objects whose names match slots of the form
    // on_<object name>_<signal>. The name strings given to the widgets are therefore part of the
    // wiring: renaming one cuts off its slot without a compile error. It must run after the
    // children exist.
    QMetaObject::connectSlotsByName(dialog);
}

// The page starts without a parent and gets one when setupUi adds it as a tab. The three boxes sit
// at fixed positions and share a right edge: 390 + 131 and 10 + 511 both give 521. A wider
// resolution or idle box needs the others moved by hand.
void Ui_Z610Settings::setupLoginPage() {
    QWidget* page = tabLoginSettings = NewNamed<QWidget>(nullptr, "tabLoginSettings");
    groupBoxVideoSettings = NewPlaced<QGroupBox>(page, "groupBoxVideoSettings", 10, 10, 181, 51);
    comboBoxResolution = NewPlaced<QComboBox>(groupBoxVideoSettings, "comboBoxResolution", 10, 20, 160, 20);
    groupBoxSleepIfIdleFor = NewPlaced<QGroupBox>(page, "groupBoxSleepIfIdleFor", 390, 10, 131, 51);
    comboBoxSleepIfIdle = NewPlaced<QComboBox>(groupBoxSleepIfIdleFor, "comboBoxSleepIfIdle", 10, 20, 111, 20);
    groupBoxAutologinSettings = NewPlaced<QGroupBox>(page, "groupBoxAutologinSettings", 10, 70, 511, 231);
    gridLayout_3 = NewNamed<QGridLayout>(groupBoxAutologinSettings, "gridLayout_3");
    // Reads groupBoxAutologinSettings and gridLayout_3, so both must be set before this call.
    setupStationColumns();
}

// Fills a grid of eight columns, 0 to 7. Column 0 holds the captions, station 1 has columns 1 to
// 3, station 2 has 4 and 5, station 3 has 6 and 7. The program row, with its extra buttons, is
// what makes the columns this fine; the other rows span them.
void Ui_Z610Settings::setupStationColumns() {
    QWidget* box = groupBoxAutologinSettings;
    QGridLayout* grid = gridLayout_3;
    // The three helpers give each widget the group box as parent, so it is deleted with the box
    // and nothing here needs freeing.
    const auto edit = [box](const char* name) { return NewNamed<QLineEdit>(box, name); };
    const auto check = [box](const char* name) { return NewNamed<QCheckBox>(box, name); };
    const auto caption = [box](const char* name) { return NewNamed<QLabel>(box, name); };

    // Rows 0 and 4: the caption spans columns 0-1, each station's box heads
    // its block (station 1 from column 2, 2 from 4, 3 from 6).
    labelEnableAutomaticLogin = caption("labelEnableAutomaticLogin");
    checkBoxEnableAutoLogin_1 = check("checkBoxEnableAutoLogin_1");
    checkBoxEnableAutoLogin_2 = check("checkBoxEnableAutoLogin_2");
    checkBoxEnableAutoLogin_3 = check("checkBoxEnableAutoLogin_3");
    labelEnableKioskMode = caption("labelEnableKioskMode");
    checkBoxKioskMode_1 = check("checkBoxKioskMode_1");
    checkBoxKioskMode_2 = check("checkBoxKioskMode_2");
    checkBoxKioskMode_3 = check("checkBoxKioskMode_3");
    // The table copies the pointers as they are now, so it must stand after the lines that create
    // the widgets; placed earlier it would hold nulls.
    const struct {
        QLabel* caption;
        QCheckBox* boxes[3];
        int row;
    } headings[] = {
        {labelEnableAutomaticLogin, {checkBoxEnableAutoLogin_1, checkBoxEnableAutoLogin_2, checkBoxEnableAutoLogin_3}, 0},
        {labelEnableKioskMode, {checkBoxKioskMode_1, checkBoxKioskMode_2, checkBoxKioskMode_3}, 4},
    };
    for (const auto& h : headings) {
        // The last two arguments are the row span and the column span. The caption covers columns
        // 0 and 1, so station 1's check box starts at column 2, one to the right of where its edit
        // fields start.
        grid->addWidget(h.caption, h.row, 0, 1, 2);
        grid->addWidget(h.boxes[0], h.row, 2, 1, 2);
        grid->addWidget(h.boxes[1], h.row, 4, 1, 2);
        grid->addWidget(h.boxes[2], h.row, 6, 1, 2);
    }

    // Rows 1, 2, 3 and 6: station 1's field spans columns 1-3.
    labelDomain = caption("labelDomain");
    lineEditDomain_1 = edit("lineEditDomain_1");
    lineEditDomain_2 = edit("lineEditDomain_2");
    lineEditDomain_3 = edit("lineEditDomain_3");
    labelUser = caption("labelUser");
    lineEditUser_1 = edit("lineEditUser_1");
    lineEditUser_2 = edit("lineEditUser_2");
    lineEditUser_3 = edit("lineEditUser_3");
    labelPassword = caption("labelPassword");
    lineEditPassword_1 = edit("lineEditPassword_1");
    lineEditPassword_2 = edit("lineEditPassword_2");
    lineEditPassword_3 = edit("lineEditPassword_3");
    // Masks only the display; text() still returns what was typed or loaded.
    for (QLineEdit* password : {lineEditPassword_1, lineEditPassword_2, lineEditPassword_3})
        password->setEchoMode(QLineEdit::Password);
    labelFolder = caption("labelFolder");
    lineEditFolder_1 = edit("lineEditFolder_1");
    lineEditFolder_2 = edit("lineEditFolder_2");
    lineEditFolder_3 = edit("lineEditFolder_3");
    const struct {
        QLabel* caption;
        QLineEdit* fields[3];
        int row;
    } rows[] = {
        {labelDomain, {lineEditDomain_1, lineEditDomain_2, lineEditDomain_3}, 1},
        {labelUser, {lineEditUser_1, lineEditUser_2, lineEditUser_3}, 2},
        {labelPassword, {lineEditPassword_1, lineEditPassword_2, lineEditPassword_3}, 3},
        {labelFolder, {lineEditFolder_1, lineEditFolder_2, lineEditFolder_3}, 6},
    };
    for (const auto& r : rows) {
        grid->addWidget(r.caption, r.row, 0);
        // For the domain row this puts lineEditDomain_1 in columns 1 to 3, lineEditDomain_2 in 4
        // and 5 and lineEditDomain_3 in 6 and 7, which are the same blocks that the program row
        // divides between field and button.
        grid->addWidget(r.fields[0], r.row, 1, 1, 3);
        grid->addWidget(r.fields[1], r.row, 4, 1, 2);
        grid->addWidget(r.fields[2], r.row, 6, 1, 2);
    }

    // Row 5: each program field followed by its "Browse..." button.
    labelProgram = caption("labelProgram");
    lineEditProgram_1 = edit("lineEditProgram_1");
    pushButtonBrowse_1 = NewNamed<QPushButton>(box, "pushButtonBrowse_1");
    lineEditProgram_2 = edit("lineEditProgram_2");
    pushButtonBrowse_2 = NewNamed<QPushButton>(box, "pushButtonBrowse_2");
    lineEditProgram_3 = edit("lineEditProgram_3");
    pushButtonBrowse_3 = NewNamed<QPushButton>(box, "pushButtonBrowse_3");
    grid->addWidget(labelProgram, 5, 0);
    // Station 1's field takes columns 1 and 2 and its button column 3; the other stations have one
    // column for each.
    grid->addWidget(lineEditProgram_1, 5, 1, 1, 2);
    grid->addWidget(pushButtonBrowse_1, 5, 3);
    grid->addWidget(lineEditProgram_2, 5, 4);
    grid->addWidget(pushButtonBrowse_2, 5, 5);
    grid->addWidget(lineEditProgram_3, 5, 6);
    grid->addWidget(pushButtonBrowse_3, 5, 7);
}

// The initialisers are matched by position to the members of Z610StationWidgets. Five of the
// members are QLineEdit pointers, so swapping two of them still compiles and would put, say, the
// password in the user field. The array holds copies of the pointers, so it is useful only after
// setupUi; before that they are null.
std::array<Z610StationWidgets, kZ610FormStations> Ui_Z610Settings::Stations() const {
    return {{
        {checkBoxEnableAutoLogin_1, lineEditDomain_1, lineEditUser_1, lineEditPassword_1, checkBoxKioskMode_1,
         lineEditProgram_1, pushButtonBrowse_1, lineEditFolder_1},
        {checkBoxEnableAutoLogin_2, lineEditDomain_2, lineEditUser_2, lineEditPassword_2, checkBoxKioskMode_2,
         lineEditProgram_2, pushButtonBrowse_2, lineEditFolder_2},
        {checkBoxEnableAutoLogin_3, lineEditDomain_3, lineEditUser_3, lineEditPassword_3, checkBoxKioskMode_3,
         lineEditProgram_3, pushButtonBrowse_3, lineEditFolder_3},
    }};
}

// The "Login" list goes across the stations row by row, as the grid shows them: all three domains,
// then all three users. The program row is the exception, where each field is followed by its own
// button. A widget added to the page also needs an entry here to get its proper place.
void Ui_Z610Settings::setupFocusOrder(QDialog* dialog) {
    // On "Server groups": the server tree, then the group tree, then the
    // buttons between them.
    const std::vector<QWidget*> login = {
        comboBoxResolution,
        comboBoxSleepIfIdle,
        checkBoxEnableAutoLogin_1,
        checkBoxEnableAutoLogin_2,
        checkBoxEnableAutoLogin_3,
        lineEditDomain_1,
        lineEditDomain_2,
        lineEditDomain_3,
        lineEditUser_1,
        lineEditUser_2,
        lineEditUser_3,
        lineEditPassword_1,
        lineEditPassword_2,
        lineEditPassword_3,
        checkBoxKioskMode_1,
        checkBoxKioskMode_2,
        checkBoxKioskMode_3,
        lineEditProgram_1,
        pushButtonBrowse_1,
        lineEditProgram_2,
        pushButtonBrowse_2,
        lineEditProgram_3,
        pushButtonBrowse_3,
        lineEditFolder_1,
        lineEditFolder_2,
        lineEditFolder_3,
    };
    // The groups follow the order of the tabs, so the chain runs on from one page to the next.
    setFocusChain(dialog, {connectionsFocusOrder(),
                           {pushButtonRefreshServerList, srvList, srvGroups, pushButtonUp, pushButtonDown,
                            pushButtonMoveRight, pushButtonAddGroup, pushButtonAddServer, pushButtonRemove},
                           login, networkFocusOrder(), passwordAndUpdateFocusOrder()});
}

void Ui_Z610Settings::retranslateUi(QDialog* dialog) {
    // The context string must be the same as in the translation files and in Tr of the loading
    // code; with another one the lookup fails and the source text is shown.
    const auto tr = [](const char* text) { return QCoreApplication::translate("Z610Settings", text); };
    dialog->setWindowTitle(tr("Z-Series Z610 Device Settings"));
    retranslateSharedPages("Z610Settings");

    groupBoxVideoSettings->setTitle(tr("Video Resolution"));
    groupBoxAutologinSettings->setTitle(tr("Automatic login settings"));
    labelEnableAutomaticLogin->setText(tr("Enable autologin"));
    labelEnableKioskMode->setText(tr("Enable kiosk mode"));
    // QT_TRANSLATE_NOOP only marks the literals so that the translation tools find them. The
    // translation itself happens in the loop below, where the text is a variable the tools can't
    // read.
    const char* const station_names[] = {QT_TRANSLATE_NOOP("Z610Settings", "Station 1"),
                                         QT_TRANSLATE_NOOP("Z610Settings", "Station 2"),
                                         QT_TRANSLATE_NOOP("Z610Settings", "Station 3")};
    // Both check boxes of a column carry the station's name, because the row caption already says
    // what they switch. Index 0 gives "Station 1".
    const auto stations = Stations();
    for (int i = 0; i < kZ610FormStations; ++i) {
        stations[i].autoLogin->setText(tr(station_names[i]));
        stations[i].kiosk->setText(tr(station_names[i]));
        stations[i].browse->setText(tr("Browse..."));
    }

    retitleSharedTabs("Z610Settings");
}

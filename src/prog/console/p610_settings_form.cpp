// The P610 settings form: the window frame, the focus order and the texts.
// The pages it shares with the Z610 form are in settings_form_pages.cpp,
// its own in p610_settings_form_pages.cpp.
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

// setupBrokerChoice puts its button on tabConnectionSettings, so it must follow
// setupConnectionsPage. The login and broker pages are built without a parent and get one only
// when addTab takes them in.
void Ui_P610Settings::setupUi(QDialog* dialog) {
    setupWindow(dialog, "P610Settings");

    setupInformationPage(true);
    setupConnectionsPage(103);
    setupBrokerChoice();
    setupServerGroupsPage();
    setupLoginPage();
    setupNetworkPage();
    setupBrokerPage();
    setupPasswordPage();
    setupUpdatePage();
    // The list order is the tab order. Titles stay empty here because retranslateUi sets them, and
    // it can find the broker tab by index only once that page has been added.
    for (QWidget* page : {tabInformation, tabConnectionSettings, tabManageGroups, tabLoginSettings, tabNetwork,
                          tabBroker, tabPassword, tabUpdate})
        tabWidget->addTab(page, QString());

    // Qt links the tab order only between widgets of one window, so the pages have to be in the
    // tab widget by now.
    setupFocusOrder(dialog);
    retranslateUi(dialog);
    tabWidget->setCurrentIndex(0);
    // Matches child widgets by object name, so it runs after they are all named and attached.
    QMetaObject::connectSlotsByName(dialog);
}

// Joins the inherited orders and this form's own lists into one chain, page by page. The broker
// radio button leads the second list, which puts it right after the shared connection widgets. A
// widget added to one of this form's own pages needs a place here too.
void Ui_P610Settings::setupFocusOrder(QDialog* dialog) {
    setFocusChain(dialog, {connectionsFocusOrder(),
                           {radioButtonConnectionBroker, pushButtonRefreshServerList, srvList, pushButtonUp,
                            pushButtonDown, pushButtonMoveRight, pushButtonAddGroup, pushButtonAddServer,
                            pushButtonRemove, srvGroups},
                           {listWidgetResolution, comboBoxVerticalRefreshRate, comboBoxSleepIfIdle,
                            checkBoxEnableAutoLogin, lineEditDomain, lineEditUser, lineEditPassword, checkBoxKioskMode,
                            lineEditProgram, pushButtonBrowse, lineEditFolder},
                           networkFocusOrder(),
                           {comboBoxBroker, lineEditBrokerServer, lineEditBrokerPort, checkBoxBrokerSecure},
                           passwordAndUpdateFocusOrder()});
}

// Can run again after a language change, but not before the pages are built, since it dereferences
// their widgets.
void Ui_P610Settings::retranslateUi(QDialog* dialog) {
    const auto tr = [](const char* text) { return QCoreApplication::translate("P610Settings", text); };
    dialog->setWindowTitle(tr("P-Series P610 Device Settings"));
    retranslateSharedPages("P610Settings");
    radioButtonConnectionBroker->setText(tr("Connection broker"));

    groupBoxScreenResolution->setTitle(tr("Video resolution"));
    groupBoxVerticalRefreshRate->setTitle(tr("Vertical refresh rate"));
    groupBoxAutologinSettings->setTitle(tr("Autologin settings"));
    checkBoxEnableAutoLogin->setText(tr("Enable automatic login"));
    checkBoxKioskMode->setText(tr("Kiosk mode (no desktop)"));
    pushButtonBrowse->setText(tr("Browse..."));

    labelBroker->setText(tr("Broker:"));
    // Clearing first keeps a second call from adding the entry twice.
    comboBoxBroker->clear();
    comboBoxBroker->addItems({tr("VMWARE VIEW")});
    labelBrokerServer->setText(tr("Connection server:"));
    labelBrokerPort->setText(tr("Port number:"));
    lineEditBrokerPort->setInputMask(QString::fromLatin1(kBrokerPortMask));
    labelBrokerSecure->setText(tr("SSL:"));
    checkBoxBrokerSecure->setText(tr("Use secure connection (SSL)"));

    retitleSharedTabs("P610Settings");
    // Looking up the page's index keeps the title on the right tab if the tabs are reordered.
    tabWidget->setTabText(tabWidget->indexOf(tabBroker), tr("Broker"));
}

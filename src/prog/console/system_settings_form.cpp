/*
 * Builds the widget tree of the system settings page: a scroll area with three tabs, and an Apply
 * button below it. setupUi() runs the steps in a fixed order, from the frame through the tabs and
 * the focus chain to the texts, because later steps use widgets that earlier ones stored in the
 * form's members. Widgets are created without text, and retranslateUi() fills in the wording, so
 * it can be run again by itself. Ranges and length limits are set here, while loading and saving
 * values is left to the user of the form.
 */
#include "console/system_settings_form.h"

#include "console/form_widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpacerItem>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <iterator>

namespace {

// Room for the header band the page paints above the form.
constexpr int kHeaderSpacerHeight = 75;

// The context name is part of the lookup in the translation catalogue, and so is the English text.
// Changing either one makes Qt fall back to the untranslated string.
QString FormText(const char* text) { return QCoreApplication::translate("SystemSettingsForm", text); }

// Makes a new item on each call, because the layout it is added to becomes its owner and deletes
// it.
QSpacerItem* HorizontalSpacer() { return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum); }

}  // namespace

// The order matters. The frame creates the tab widget the tabs are added to, the focus chain needs
// the finished widgets, and the tab titles can be set only once the tabs exist.
void SystemSettingsForm::setupUi(QWidget* page) {
    // Keeps a name the caller has already given the page.
    if (page->objectName().isEmpty()) page->setObjectName("SystemSettingsForm");
    page->resize(kSystemSettingsWidth, kSystemSettingsHeight);
    setupFrame(page);
    setupCommonTab();
    setupSeriesTab();
    // Gets no content here; it is an empty page that takes its place among the tabs.
    widgetPerformanceProfiles = NewNamed<QWidget>(nullptr, "widgetPerformanceProfiles");
    // Adding a tab gives the page its parent, as the three were created without one. The titles
    // stay empty until retranslateUi(), and the order here fixes the indexes: Common 0, series 1,
    // profiles 2.
    for (QWidget* tab : {widgetCommon, widgetSeries, widgetPerformanceProfiles}) tabSettings->addTab(tab, QString());
    setupFocusOrder(page);
    retranslateUi(page);
    tabSettings->setCurrentIndex(0);
    // Qt looks through the page's descendants by object name and connects them to slots named
    // on_<object>_<signal>. It has to come after the widgets are named and placed under the page,
    // and renaming a widget can silently drop a connection.
    QMetaObject::connectSlotsByName(page);
}

// Stacks the header gap, the scroll area and the Apply row. Apply is a child of the page and not
// of the scrolled contents, so it stays in view while the tabs scroll.
void SystemSettingsForm::setupFrame(QWidget* page) {
    verticalLayout = new QVBoxLayout(page);
    verticalLayout->setObjectName("verticalLayout");
    // The fixed height keeps the layout from squeezing or stretching the band when the page is
    // resized.
    verticalLayout->addItem(new QSpacerItem(20, kHeaderSpacerHeight, QSizePolicy::Minimum, QSizePolicy::Fixed));

    scrollArea = NewNamed<QScrollArea>(page, "scrollArea");
    scrollArea->setFrameShape(QFrame::NoFrame);
    // Lets the contents grow with the viewport. When the viewport gets smaller than their minimum
    // size, scroll bars appear.
    scrollArea->setWidgetResizable(true);
    scrollAreaWidgetContents = NewNamed<QWidget>(nullptr, "scrollAreaWidgetContents");
    // Just a starting size; the scroll area resizes the contents once they are set.
    scrollAreaWidgetContents->setGeometry(0, 0, 966, 562);
    gridLayoutContents = NewNamed<QGridLayout>(scrollAreaWidgetContents, "gridLayoutContents");
    gridLayoutContents->setContentsMargins(0, 0, 0, 0);
    tabSettings = NewNamed<QTabWidget>(scrollAreaWidgetContents, "tabSettings");
    // Sets the point below which the page scrolls instead of shrinking the tabs further.
    tabSettings->setMinimumSize(500, 364);
    gridLayoutContents->addWidget(tabSettings, 0, 0);
    // Takes ownership of the contents. Their layout is already in place by now, as Qt requires
    // before this call.
    scrollArea->setWidget(scrollAreaWidgetContents);
    verticalLayout->addWidget(scrollArea);

    // Created without a parent; addLayout() below hands it to the page's layout.
    horizontalLayoutApply = new QHBoxLayout();
    horizontalLayoutApply->setObjectName("horizontalLayoutApply");
    pushButtonApply = NewNamed<QPushButton>(page, "pushButtonApply");
    horizontalLayoutApply->addWidget(pushButtonApply);
    // Takes up the rest of the row, which keeps the button at the left.
    horizontalLayoutApply->addItem(HorizontalSpacer());
    verticalLayout->addLayout(horizontalLayoutApply);
}

// Fills one grid: column 0 holds captions, column 1 fields, column 2 units and column 3 stretch.
// Rows 0 and 1 show the computer, 2 the log-on group, 3 the timeout, 4 and 5 the message policy, 6
// to 9 the check boxes, 10 the shutdown delay and 11 spare height. A new row means renumbering
// those after it.
void SystemSettingsForm::setupCommonTab() {
    widgetCommon = NewNamed<QWidget>(nullptr, "widgetCommon");
    gridLayoutCommon = NewNamed<QGridLayout>(widgetCommon, "gridLayoutCommon");
    QGridLayout* grid = gridLayoutCommon;

    labelMyComputerName = NewNamed<QLabel>(widgetCommon, "labelMyComputerName");
    labelComputerName = NewNamed<QLabel>(widgetCommon, "labelComputerName");
    grid->addWidget(labelMyComputerName, 0, 0);
    // Spans the field and unit columns, so a long name does not widen the column of the spin
    // boxes.
    grid->addWidget(labelComputerName, 0, 1, 1, 2);
    labelMySystemUpTime = NewNamed<QLabel>(widgetCommon, "labelMySystemUpTime");
    labelSystemUpTime = NewNamed<QLabel>(widgetCommon, "labelSystemUpTime");
    grid->addWidget(labelMySystemUpTime, 1, 0);
    grid->addWidget(labelSystemUpTime, 1, 1, 1, 2);

    groupBoxAutoLogon = NewNamed<QGroupBox>(widgetCommon, "groupBoxAutoLogon");
    // The group has a grid of its own, so its columns need not line up with those of the tab.
    gridLayoutAutoLogon = NewNamed<QGridLayout>(groupBoxAutoLogon, "gridLayoutAutoLogon");
    gridLayoutAutoLogon->setContentsMargins(9, 9, 9, 9);
    checkBoxMainStationAutoLogon = NewNamed<QCheckBox>(groupBoxAutoLogon, "checkBoxMainStationAutoLogon");
    gridLayoutAutoLogon->addWidget(checkBoxMainStationAutoLogon, 0, 0, 1, 2);
    labelUserName = NewNamed<QLabel>(groupBoxAutoLogon, "labelUserName");
    lineEditUserName = NewNamed<QLineEdit>(groupBoxAutoLogon, "lineEditUserName");
    // QLineEdit cuts typed and assigned text alike to this length, so a longer name loaded from
    // the system would be shown shortened.
    lineEditUserName->setMaxLength(kMaxAutoLogonUserName);
    gridLayoutAutoLogon->addWidget(labelUserName, 1, 0);
    gridLayoutAutoLogon->addWidget(lineEditUserName, 1, 1);
    labelUserPassword = NewNamed<QLabel>(groupBoxAutoLogon, "labelUserPassword");
    lineEditUserPassword = NewNamed<QLineEdit>(groupBoxAutoLogon, "lineEditUserPassword");
    // Anything the page puts in the field to stand for a stored password has to fit this limit
    // too.
    lineEditUserPassword->setMaxLength(kMaxAutoLogonPassword);
    lineEditUserPassword->setEchoMode(QLineEdit::Password);
    gridLayoutAutoLogon->addWidget(labelUserPassword, 2, 0);
    gridLayoutAutoLogon->addWidget(lineEditUserPassword, 2, 1);
    grid->addWidget(groupBoxAutoLogon, 2, 0, 1, 3);

    labelDisconnectSessionCleanupTimeOut = NewNamed<QLabel>(widgetCommon, "labelDisconnectSessionCleanupTimeOut");
    spinBoxDisconnectSessionCleanupTimeout = NewNamed<QSpinBox>(widgetCommon, "spinBoxDisconnectSessionCleanupTimeout");
    // The field counts minutes, while the stored value is in seconds: 150 seconds show as 2. A
    // value above the range is pulled back to its end by the spin box.
    spinBoxDisconnectSessionCleanupTimeout->setRange(0, kMaxCleanupTimeoutMinutes);
    labelMinutes = NewNamed<QLabel>(widgetCommon, "labelMinutes");
    grid->addWidget(labelDisconnectSessionCleanupTimeOut, 3, 0);
    grid->addWidget(spinBoxDisconnectSessionCleanupTimeout, 3, 1);
    grid->addWidget(labelMinutes, 3, 2);

    labelSendMessagePolicy = NewNamed<QLabel>(widgetCommon, "labelSendMessagePolicy");
    comboBoxSendMessagePolicy = NewNamed<QComboBox>(widgetCommon, "comboBoxSendMessagePolicy");
    // The entries are added in retranslateUi(). With a fixed width, longer translations do not
    // shift the layout.
    comboBoxSendMessagePolicy->setFixedWidth(150);
    // Takes two rows, 4 and 5, which is why the check boxes below start at row 6.
    grid->addWidget(labelSendMessagePolicy, 4, 0, 2, 1);
    grid->addWidget(comboBoxSendMessagePolicy, 4, 1, 2, 2);

    // Holds the addresses of the form's members, as the widgets do not exist yet. The loop creates
    // each pair and stores it through these pointers.
    const struct {
        QLabel** caption;
        const char* caption_name;
        QCheckBox** box;
        const char* box_name;
    } box_rows[] = {
        {&labelStartConsoleFromTray, "labelStartConsoleFromTray", &checkBoxStartConsoleFromTray,
         "checkBoxStartConsoleFromTray"},
        {&labelDisplayDesktopWallpapers, "labelDisplayDesktopWallpapers", &checkBoxDisplayDesktopWallpapers,
         "checkBoxDisplayDesktopWallpapers"},
        {&labelDisplayLastUserName, "labelDisplayLastUserName", &checkBoxDisplayLastUserName,
         "checkBoxDisplayLastUserName"},
        {&labelAskUserPermissionToViewSession, "labelAskUserPermissionToViewSession",
         &checkBoxAskUserPermissionToViewSession, "checkBoxAskUserPermissionToViewSession"},
    };
    // The four entries take rows 6 to 9. A fifth would land on row 10, which the shutdown delay
    // uses.
    int row = 6;
    for (const auto& box_row : box_rows) {
        *box_row.caption = NewNamed<QLabel>(widgetCommon, box_row.caption_name);
        *box_row.box = NewNamed<QCheckBox>(widgetCommon, box_row.box_name);
        grid->addWidget(*box_row.caption, row, 0);
        grid->addWidget(*box_row.box, row, 1);
        ++row;
    }

    labelDelayUntilShutdown = NewNamed<QLabel>(widgetCommon, "labelDelayUntilShutdown");
    spinBoxDelayUntilShutdown = NewNamed<QSpinBox>(widgetCommon, "spinBoxDelayUntilShutdown");
    // QSpinBox clamps what it is given: with the limit of 900 a stored 1000 appears as 900.
    spinBoxDelayUntilShutdown->setRange(0, kMaxDelayUntilShutdownSeconds);
    labelSeconds = NewNamed<QLabel>(widgetCommon, "labelSeconds");
    grid->addWidget(labelDelayUntilShutdown, 10, 0);
    grid->addWidget(spinBoxDelayUntilShutdown, 10, 1);
    grid->addWidget(labelSeconds, 10, 2);

    // The stretch in column 3 takes the spare width, so captions and fields stay together at the
    // left.
    for (int spacer_row = 0; spacer_row <= 10; ++spacer_row) grid->addItem(HorizontalSpacer(), spacer_row, 3);
    // Row 11 takes the spare height, which keeps the rows above from spreading out.
    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 11, 0);
}

// Stacks the streaming and USB groups in a grid, then the remote console group, then stretch.
// These widgets belong to the form whether or not their tab is shown, so code that uses them need
// not check for the tab.
void SystemSettingsForm::setupSeriesTab() {
    widgetSeries = NewNamed<QWidget>(nullptr, "widgetSeries");
    verticalLayoutSeries = new QVBoxLayout(widgetSeries);
    verticalLayoutSeries->setObjectName("verticalLayoutSeries");
    // Has no parent yet; it joins the tab's layout further down, after both groups are in it.
    gridLayoutSeries = new QGridLayout();
    gridLayoutSeries->setObjectName("gridLayoutSeries");

    groupBoxVideoStreamingSupport = NewNamed<QGroupBox>(widgetSeries, "groupBoxVideoStreamingSupport");
    gridLayoutStreaming = NewNamed<QGridLayout>(groupBoxVideoStreamingSupport, "gridLayoutStreaming");
    labelVideoStreamingSupport = NewNamed<QLabel>(groupBoxVideoStreamingSupport, "labelVideoStreamingSupport");
    checkBoxVideoStreamingSupport = NewNamed<QCheckBox>(groupBoxVideoStreamingSupport, "checkBoxVideoStreamingSupport");
    gridLayoutStreaming->addWidget(labelVideoStreamingSupport, 0, 0);
    // Spans columns 1 to 3 because the quality row below needs four columns: caption, slider,
    // percentage and the adaptive box.
    gridLayoutStreaming->addWidget(checkBoxVideoStreamingSupport, 0, 1, 1, 3);
    labelAccelerateFlash = NewNamed<QLabel>(groupBoxVideoStreamingSupport, "labelAccelerateFlash");
    checkBoxAccelerateFlash = NewNamed<QCheckBox>(groupBoxVideoStreamingSupport, "checkBoxAccelerateFlash");
    gridLayoutStreaming->addWidget(labelAccelerateFlash, 1, 0);
    gridLayoutStreaming->addWidget(checkBoxAccelerateFlash, 1, 1, 1, 3);
    labelJpgCompressionRatio = NewNamed<QLabel>(groupBoxVideoStreamingSupport, "labelJpgCompressionRatio");
    sliderJpgCompression = NewNamed<QSlider>(groupBoxVideoStreamingSupport, "sliderJpgCompression");
    sliderJpgCompression->setOrientation(Qt::Horizontal);
    // QSlider clamps as well, so a stored 100 shows as 95. The caption in retranslateUi() names
    // both limits in words and has to be changed together with them.
    sliderJpgCompression->setRange(kMinJpgQuality, kMaxJpgQuality);
    sliderJpgCompression->setFixedWidth(180);
    labelPercent = NewNamed<QLabel>(groupBoxVideoStreamingSupport, "labelPercent");
    // A fixed width stops the adaptive box from moving when the text changes between one and two
    // digits.
    labelPercent->setFixedWidth(50);
    checkBoxAdaptiveCompression = NewNamed<QCheckBox>(groupBoxVideoStreamingSupport, "checkBoxAdaptiveCompression");
    gridLayoutStreaming->addWidget(labelJpgCompressionRatio, 2, 0);
    gridLayoutStreaming->addWidget(sliderJpgCompression, 2, 1);
    gridLayoutStreaming->addWidget(labelPercent, 2, 2);
    gridLayoutStreaming->addWidget(checkBoxAdaptiveCompression, 2, 3);
    // Covers grid rows 0 and 1; the USB group follows in rows 2 and 3.
    gridLayoutSeries->addWidget(groupBoxVideoStreamingSupport, 0, 0, 2, 1);

    groupBoxUsbSupport = NewNamed<QGroupBox>(widgetSeries, "groupBoxUsbSupport");
    gridLayoutUsb = NewNamed<QGridLayout>(groupBoxUsbSupport, "gridLayoutUsb");
    labelUsbSupport = NewNamed<QLabel>(groupBoxUsbSupport, "labelUsbSupport");
    checkBoxUsbSupport = NewNamed<QCheckBox>(groupBoxUsbSupport, "checkBoxUsbSupport");
    gridLayoutUsb->addWidget(labelUsbSupport, 0, 0);
    gridLayoutUsb->addWidget(checkBoxUsbSupport, 0, 1);
    labelAccessToAttachedUsbDevices = NewNamed<QLabel>(groupBoxUsbSupport, "labelAccessToAttachedUsbDevices");
    checkBoxAccessToAttachedUsbDevices = NewNamed<QCheckBox>(groupBoxUsbSupport, "checkBoxAccessToAttachedUsbDevices");
    gridLayoutUsb->addWidget(labelAccessToAttachedUsbDevices, 1, 0);
    gridLayoutUsb->addWidget(checkBoxAccessToAttachedUsbDevices, 1, 1);
    gridLayoutSeries->addWidget(groupBoxUsbSupport, 2, 0, 2, 1);
    verticalLayoutSeries->addLayout(gridLayoutSeries);

    groupBoxRemoteConsole = NewNamed<QGroupBox>(widgetSeries, "groupBoxRemoteConsole");
    // Caps the group's size, so spare height goes to the stretch at the end of the tab.
    groupBoxRemoteConsole->setMaximumSize(943, 256);
    gridLayoutRemoteConsole = NewNamed<QGridLayout>(groupBoxRemoteConsole, "gridLayoutRemoteConsole");
    labelEnableRemoteConsole = NewNamed<QLabel>(groupBoxRemoteConsole, "labelEnableRemoteConsole");
    checkBoxEnableRemoteConsole = NewNamed<QCheckBox>(groupBoxRemoteConsole, "checkBoxEnableRemoteConsole");
    // The rows start at 1; row 0 of this grid is left empty.
    gridLayoutRemoteConsole->addWidget(labelEnableRemoteConsole, 1, 0);
    gridLayoutRemoteConsole->addWidget(checkBoxEnableRemoteConsole, 1, 1);
    labelRemotePassword = NewNamed<QLabel>(groupBoxRemoteConsole, "labelRemotePassword");
    lineEditRemoteConsolePassword = NewNamed<QLineEdit>(groupBoxRemoteConsole, "lineEditRemoteConsolePassword");
    // Passwords are stored in a block of 16 characters, and the encoder refuses a longer one, so
    // the limit must not be raised by itself.
    lineEditRemoteConsolePassword->setMaxLength(kMaxRemoteConsolePassword);
    lineEditRemoteConsolePassword->setEchoMode(QLineEdit::Password);
    gridLayoutRemoteConsole->addWidget(labelRemotePassword, 2, 0);
    gridLayoutRemoteConsole->addWidget(lineEditRemoteConsolePassword, 2, 1);
    verticalLayoutSeries->addWidget(groupBoxRemoteConsole);
    verticalLayoutSeries->addItem(new QSpacerItem(20, 190, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

// Links neighbours pair by pair, moving the second widget behind the first. Qt wants both in the
// same window, so this has to run after the tabs were added to the page.
void SystemSettingsForm::setupFocusOrder(QWidget* page) {
    // Follows the tabs from top to bottom, then Apply, and the tab widget last. A new field has to
    // be entered here at its place, or it keeps the position its creation gave it.
    QWidget* const order[] = {
        checkBoxMainStationAutoLogon,
        lineEditUserName,
        lineEditUserPassword,
        spinBoxDisconnectSessionCleanupTimeout,
        comboBoxSendMessagePolicy,
        checkBoxStartConsoleFromTray,
        checkBoxDisplayDesktopWallpapers,
        checkBoxDisplayLastUserName,
        checkBoxAskUserPermissionToViewSession,
        spinBoxDelayUntilShutdown,
        checkBoxVideoStreamingSupport,
        checkBoxAccelerateFlash,
        sliderJpgCompression,
        checkBoxAdaptiveCompression,
        checkBoxUsbSupport,
        checkBoxAccessToAttachedUsbDevices,
        checkBoxEnableRemoteConsole,
        lineEditRemoteConsolePassword,
        pushButtonApply,
        tabSettings,
    };
    // The scroll area holds every field: moving it in the chain would move
    // them all, so it keeps the place it has.
    for (size_t index = 1; index < std::size(order); ++index) page->setTabOrder(order[index - 1], order[index]);
}

// Sets texts and nothing else about the widgets, apart from refilling the policy list. The
// computer name, uptime and percentage labels get no text here because they show values.
void SystemSettingsForm::retranslateUi(QWidget* page) {
    page->setWindowTitle(FormText("Form"));
    pushButtonApply->setText(FormText("Apply"));
    // Tabs are looked up by page and not by number, so the titles stay right when a tab is
    // missing: indexOf() then gives -1, which setTabText() ignores.
    tabSettings->setTabText(tabSettings->indexOf(widgetCommon), FormText("Common"));
    tabSettings->setTabText(tabSettings->indexOf(widgetSeries), FormText("P-Series/Z-Series"));
    tabSettings->setTabText(tabSettings->indexOf(widgetPerformanceProfiles), FormText("Performance Profiles"));

    labelMyComputerName->setText(FormText("Computer name:"));
    labelMySystemUpTime->setText(FormText("System uptime:"));
    groupBoxAutoLogon->setTitle(FormText("Main Station AutoLogon"));
    checkBoxMainStationAutoLogon->setText(FormText("Enable AutoLogon"));
    labelUserName->setText(FormText("User name*:"));
    labelUserPassword->setText(FormText("Password*:"));
    labelDisconnectSessionCleanupTimeOut->setText(FormText("Disconnected session cleanup timeout:"));
    labelMinutes->setText(FormText("minutes (0 means no timeout)"));
    labelSendMessagePolicy->setText(FormText("Send message policy:"));
    // Without this a second run would add the entries twice. Refilling selects the first entry
    // again, so a chosen policy has to be set after this call.
    comboBoxSendMessagePolicy->clear();
    // The position is the stored value: 0 is Disabled, 1 Point to Point, 2 Full. The words can be
    // changed freely but the order cannot.
    comboBoxSendMessagePolicy->addItems(
        {FormText("Disabled"), FormText("Point to Point"), FormText("Full (Broadcast)")});
    labelStartConsoleFromTray->setText(FormText("Start HV-Console from HV-Tray:"));
    // Worded positively, while the stored property is the opposite: a ticked box stands for 0 and
    // an unticked one for 1.
    labelDisplayDesktopWallpapers->setText(FormText("Display desktop wallpapers:"));
    labelDisplayLastUserName->setText(FormText("Display last user name:"));
    labelAskUserPermissionToViewSession->setText(FormText("Ask user's permission to view session:"));
    labelDelayUntilShutdown->setText(FormText("Delay until shutdown:"));
    labelSeconds->setText(FormText("seconds"));

    groupBoxVideoStreamingSupport->setTitle(FormText("Video Streaming Support"));
    labelVideoStreamingSupport->setText(FormText("Video streaming support:"));
    labelAccelerateFlash->setText(FormText("Accelerate flash globally:"));
    labelJpgCompressionRatio->setText(FormText("JPG compression ratio (5-95):"));
    // The line break keeps the box narrow next to the slider.
    checkBoxAdaptiveCompression->setText(FormText("Adaptive \ncompression"));
    groupBoxUsbSupport->setTitle(FormText("USB Support"));
    labelUsbSupport->setText(FormText("USB support for P-Series/Z-Series devices:"));
    labelAccessToAttachedUsbDevices->setText(FormText("Access to attached USB devices:"));
    groupBoxRemoteConsole->setTitle(FormText("Remote Console Support"));
    // The double space is part of the translation key, so correcting it here alone would lose the
    // translated text.
    labelEnableRemoteConsole->setText(FormText("Enable  remote console on this server:"));
    labelRemotePassword->setText(FormText("Remote console password:"));
}

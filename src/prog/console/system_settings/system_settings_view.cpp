// The system settings page: construction, the slots and the change check.
// Loading is in system_settings_view_load.cpp, applying in
// system_settings_view_apply.cpp.
#include "console/system_settings/system_settings_view.h"

#include "console/core/console_routines.h"
#include "console/core/hv_custom_event.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidgetItem>

namespace {

constexpr int kSeriesTab = 1;
constexpr int kPerformanceProfilesTab = 2;

}  // namespace

// Each unit is what remains after the larger ones are taken out: 93784 seconds gives 1 day, 2
// hours (7384 / 3600), 3 minutes (184 / 60) and 4 seconds.
QString SystemUpTimeText(uint32_t seconds) {
    const auto part = [](const char* text, uint32_t n) {
        return SystemSettingsView::tr(text, "", static_cast<int>(n));
    };
    return SystemSettingsView::tr("%1, %2, %3, %4")
        .arg(part("%n days", seconds / 86400), part("%n hours", (seconds % 86400) / 3600),
             part("%n minutes", (seconds % 3600) / 60), part("%n seconds", seconds % 60));
}

// setupUi must run before anything touches the widgets, and the cached values are set before the
// signals are connected, because the slots compare the widgets with them. The settings are loaded
// later, when customEvent sees the page shown.
SystemSettingsView::SystemSettingsView(QWidget* parent, const SystemSettingsServices& services)
    : QWidget(parent), systemApi(services.systemApi), stationApi(services.stationApi), pSeries_(services.pSeries) {
    LoadConsoleImages();
    ui.setupUi(this);
    ui.pushButtonApply->setIcon(QIcon(":/images/ok.png"));
    title = tr("System Settings");
    if (!services.stationConnected) {
        ui.groupBoxVideoStreamingSupport->hide();
        ui.groupBoxUsbSupport->hide();
    }
    if (!services.systemConnected) ui.groupBoxRemoteConsole->hide();
    if (!pSeries_) ui.tabSettings->removeTab(kSeriesTab);
    ClearCachedValues();
    ConnectSignals();
    SetUpPerformanceProfileTab();
}

SystemSettingsView::~SystemSettingsView() {
    // An open field editor, or the focus leaving the page's fields while its
    // base classes take them apart, must not reach a slot of this class.
    disconnect(qApp, &QApplication::focusChanged, this, &SystemSettingsView::FocusChanged);
    // Members are destroyed before QWidget deletes the child widgets, so the editor is closed
    // here, while editItem and editRow still exist.
    CloseFieldEditor();
}

// The line edits use textEdited, which fires for typing but not for setText() or clear(), so
// filling or emptying a field in code does not mark a password as edited. The boxes, slider and
// combo box also signal changes made in code.
void SystemSettingsView::ConnectSignals() {
    connect(ui.checkBoxMainStationAutoLogon, &QCheckBox::stateChanged, this, &SystemSettingsView::ToggleAutologin);
    connect(ui.lineEditUserName, &QLineEdit::textEdited, this, &SystemSettingsView::UserNameEdited);
    connect(ui.lineEditUserPassword, &QLineEdit::textEdited, this, &SystemSettingsView::UserPasswordEdited);
    for (QSpinBox* spin : {ui.spinBoxDisconnectSessionCleanupTimeout, ui.spinBoxDelayUntilShutdown})
        connect(spin, qOverload<int>(&QSpinBox::valueChanged), this, &SystemSettingsView::SpinBoxChanged);
    connect(ui.comboBoxSendMessagePolicy, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &SystemSettingsView::CheckBoxChanged);
    for (QCheckBox* box : {ui.checkBoxStartConsoleFromTray, ui.checkBoxDisplayDesktopWallpapers,
                           ui.checkBoxDisplayLastUserName, ui.checkBoxAskUserPermissionToViewSession,
                           ui.checkBoxAccelerateFlash, ui.checkBoxUsbSupport, ui.checkBoxAccessToAttachedUsbDevices})
        connect(box, &QCheckBox::stateChanged, this, &SystemSettingsView::CheckBoxChanged);
    connect(ui.sliderJpgCompression, &QSlider::valueChanged, this, &SystemSettingsView::CheckBoxChanged);
    connect(ui.checkBoxVideoStreamingSupport, &QCheckBox::stateChanged, this,
            &SystemSettingsView::StreamingCheckboxChanged);
    connect(ui.checkBoxAdaptiveCompression, &QCheckBox::stateChanged, this,
            &SystemSettingsView::AdaptiveCompressionCheckboxChanged);
    connect(ui.checkBoxEnableRemoteConsole, &QCheckBox::stateChanged, this,
            &SystemSettingsView::EnableRemoteConsoleCheckBoxChanged);
    connect(ui.lineEditRemoteConsolePassword, &QLineEdit::textEdited, this,
            &SystemSettingsView::RemoteConsolePasswordEdited);
    connect(qApp, &QApplication::focusChanged, this, &SystemSettingsView::FocusChanged);
    connect(ui.pushButtonApply, &QPushButton::clicked, this, &SystemSettingsView::ApplyClicked);
    connect(ui.tabSettings, &QTabWidget::currentChanged, this, &SystemSettingsView::CurrentTabChanged);
}

void SystemSettingsView::ClearCachedValues() {
    savedAutoLogon = false;
    credentialsChanged = false;
    passwordTouched = false;
    remotePasswordEdited = false;
    savedDelayUntilShutdown = 0;
    savedCleanupTimeout = 0;
    savedJpgQuality = kMinJpgQuality;
    savedSendMessagePolicy = -1;
    // These hold Qt::CheckState numbers, not booleans: a ticked box is saved as 2, and storing 1
    // would make Changed() report a difference for it.
    for (int32_t* state :
         {&savedConsoleInTray, &savedUsbStorageAccess, &savedRemoteConsole, &savedWallpapers, &savedLastUserName,
          &savedAskPermission, &savedUsbPortSupport, &savedStreaming, &savedAccelerateFlash, &savedAdaptiveCompression})
        *state = Qt::Unchecked;
}

void SystemSettingsView::customEvent(QEvent* event) {
    if (event->type() == CommandEventType(ConsoleCommand::kPageShown) ||
        event->type() == CommandEventType(ConsoleCommand::kRefresh))
        LoadSettings();
}

void SystemSettingsView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // QRect::right() is left + width - 1, so the 1 is added back: a page 985 wide has right() 984
    // and passes 985.
    PaintHeader(painter, rect().right() - rect().left() + 1, title);
}

void SystemSettingsView::ApplyIfChanged() {
    // The button's enabled state doubles as the changed flag that ChangeCheck keeps, so an edit
    // whose slot skips ChangeCheck could be missed here.
    if (ui.pushButtonApply->isEnabled()) ApplyClicked();
}

bool SystemSettingsView::Changed() const {
    const auto differs = [](const QCheckBox* box, int32_t saved) { return box->checkState() != saved; };
    if (ui.checkBoxMainStationAutoLogon->isChecked() != savedAutoLogon) return true;
    // The password field may hold only blanks for the stored password, so its text cannot be
    // compared; passwordTouched stands in for that.
    if (ui.lineEditUserName->text() != savedUserName || passwordTouched) return true;
    if (ui.spinBoxDisconnectSessionCleanupTimeout->value() != savedCleanupTimeout ||
        ui.spinBoxDelayUntilShutdown->value() != savedDelayUntilShutdown ||
        ui.comboBoxSendMessagePolicy->currentIndex() != savedSendMessagePolicy)
        return true;
    if (differs(ui.checkBoxStartConsoleFromTray, savedConsoleInTray) ||
        differs(ui.checkBoxDisplayDesktopWallpapers, savedWallpapers) ||
        differs(ui.checkBoxDisplayLastUserName, savedLastUserName) ||
        differs(ui.checkBoxAskUserPermissionToViewSession, savedAskPermission) ||
        differs(ui.checkBoxVideoStreamingSupport, savedStreaming) ||
        differs(ui.checkBoxUsbSupport, savedUsbPortSupport) ||
        differs(ui.checkBoxAccessToAttachedUsbDevices, savedUsbStorageAccess) ||
        differs(ui.checkBoxEnableRemoteConsole, savedRemoteConsole) || remotePasswordEdited)
        return true;
    // These fields count only if streaming was saved as on; if it has just been switched on, the
    // streaming box already differed above. The quality counts only if adaptive compression was
    // saved as off: with a saved 60, moving the slider to 70 is then a change.
    if (savedStreaming == Qt::Checked) {
        if (differs(ui.checkBoxAccelerateFlash, savedAccelerateFlash)) return true;
        if (differs(ui.checkBoxAdaptiveCompression, savedAdaptiveCompression)) return true;
        if (savedAdaptiveCompression == Qt::Unchecked && ui.sliderJpgCompression->value() != savedJpgQuality)
            return true;
    }
    return false;
}

// Works out the state afresh on each call, so putting a value back to the saved one disables Apply
// again and restores the short USB title. The password flags are the exception: they stay set
// whatever is typed afterwards.
void SystemSettingsView::ChangeCheck() {
    ui.pushButtonApply->setEnabled(false);
    ui.groupBoxUsbSupport->setTitle(ui.checkBoxUsbSupport->checkState() == savedUsbPortSupport
                                        ? tr("USB Support")
                                        : tr("USB Support - The change will take effect after stations relogin or "
                                             "server reboot."));
    if (Changed()) ui.pushButtonApply->setEnabled(true);
}

void SystemSettingsView::SpinBoxChanged(int) { ChangeCheck(); }

void SystemSettingsView::EditLineChanged(QString) { ChangeCheck(); }

// Switching off empties both fields, and switching on again does not bring them back. With a saved
// name, off and on therefore still leaves a change, since the empty name differs from
// savedUserName.
void SystemSettingsView::ToggleAutologin(int state) {
    const bool on = state == Qt::Checked;
    if (!on) {
        ui.lineEditUserName->clear();
        ui.lineEditUserPassword->clear();
    }
    ui.lineEditUserName->setEnabled(on);
    ui.lineEditUserPassword->setEnabled(on);
    credentialsChanged = true;
    ChangeCheck();
}

// The first edit of the name empties the password field, so a new name does not keep the blanks of
// the old password. Once passwordTouched is set, further edits of the name leave a typed password
// alone.
void SystemSettingsView::UserNameEdited(QString) {
    if (!passwordTouched) {
        ui.lineEditUserPassword->clear();
        credentialsChanged = true;
        passwordTouched = true;
    }
    ChangeCheck();
}

void SystemSettingsView::FocusChanged(QWidget*, QWidget* now) {
    // The signal covers the whole application, so other widgets are filtered out, as is the null
    // sent when the focus leaves it. Coming back to the field keeps what was typed, since
    // passwordTouched is already set.
    if (now != ui.lineEditUserPassword || passwordTouched) return;
    // The blanks only stand for the stored password; it is typed anew.
    ui.lineEditUserPassword->clear();
    // Entering the field is enough to count as a change, even if nothing is typed.
    credentialsChanged = true;
    passwordTouched = true;
    ChangeCheck();
}

void SystemSettingsView::UserPasswordEdited(QString) {
    passwordTouched = true;
    ChangeCheck();
}

void SystemSettingsView::RemoteConsolePasswordEdited(QString) {
    // A flag, not a comparison: typing the same password again still counts as a change.
    remotePasswordEdited = true;
    ChangeCheck();
}

void SystemSettingsView::EnableRemoteConsoleCheckBoxChanged(int) {
    ui.lineEditRemoteConsolePassword->setEnabled(ui.checkBoxEnableRemoteConsole->isChecked());
    ChangeCheck();
}

void SystemSettingsView::SetStreamingDependants(bool on) {
    // The list type is spelled out because check box and label pointers together give no common
    // type to deduce.
    for (QWidget* widget : std::initializer_list<QWidget*>{ui.checkBoxAccelerateFlash, ui.labelAccelerateFlash,
                                                           ui.labelJpgCompressionRatio, ui.checkBoxAdaptiveCompression})
        widget->setEnabled(on);
    // The slider and its percent label need both streaming on and adaptive compression off.
    const bool quality = on && !ui.checkBoxAdaptiveCompression->isChecked();
    ui.sliderJpgCompression->setEnabled(quality);
    ui.labelPercent->setEnabled(quality);
}

void SystemSettingsView::StreamingCheckboxChanged(int state) {
    SetStreamingDependants(state != Qt::Unchecked);
    ChangeCheck();
}

void SystemSettingsView::AdaptiveCompressionCheckboxChanged(int) {
    const bool quality = !ui.checkBoxAdaptiveCompression->isChecked();
    ui.sliderJpgCompression->setEnabled(quality);
    ui.labelPercent->setEnabled(quality);
    ChangeCheck();
}

void SystemSettingsView::CheckBoxChanged(int) {
    // The combo box and the slider share this slot with the check boxes, so the argument has no
    // single meaning and is ignored. The label is read from the slider itself: 60 gives "60 %".
    ui.labelPercent->setText(QStringLiteral("%1 %").arg(ui.sliderJpgCompression->value()));
    ChangeCheck();
}

void SystemSettingsView::CurrentTabChanged(int index) {
    ui.pushButtonApply->setVisible(index != kPerformanceProfilesTab);
}

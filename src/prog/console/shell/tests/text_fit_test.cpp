// Every dialog and page of the console, shown offscreen at its own size in
// the font Qt gives the console on an X display without a desktop's theme
// ("Sans Serif" at 9 points, DejaVu Sans on Debian 12), with each label, button, group title, table
// cell and tab title measured against the room it is drawn in. Each window
// (each tab of a tabbed one) is also written as "text-fit-<name>.png" for a
// person to look at.
#include "text_fit.h"
#include "console/commands/firmware_file_selector.h"
#include "console/commands/p_series_firmware_updater.h"
#include "console/commands/sender.h"
#include "console/core/device_columns.h"
#include "console/core/hv_custom_event.h"
#include "console/core/result_view.h"
#include "console/devices/column_selector.h"
#include "console/devices/device_group_dialog.h"
#include "console/devices/search_settings.h"
#include "console/dialogs/ask_password_dlg.h"
#include "console/dialogs/resolution_dlg.h"
#include "console/dialogs/send_admin_message.h"
#include "console/dialogs/set_password_dlg.h"
#include "console/info/info_view_station.h"
#include "console/info/info_view_terminal.h"
#include "console/older_devices/keld_con_details_dlg.h"
#include "console/older_devices/keld_con_settings_dlg.h"
#include "console/older_devices/keld_info.h"
#include "console/older_devices/keld_net_settings_dlg.h"
#include "console/profiles/list_view_profiles.h"
#include "console/profiles/profile_parameter_selector.h"
#include "console/q_series/q_series_card_settings.h"
#include "console/q_series/q_series_station_settings.h"
#include "console/sessions/info_view_session.h"
#include "console/sessions/session_details.h"
#include "console/settings/p610_settings.h"
#include "console/settings/z610_settings.h"
#include "console/shell/hv_console.h"
#include "console/system_settings/performance_profile_dialogs.h"
#include "console/system_settings/system_settings_view.h"
#include "keld_dialogs_fixture.h"
#include "performance_profile_server.h"
#include "q_series_station_standin.h"
#include "records/station_records.h"
#include "session_details_sample.h"
#include "system_settings_standins.h"

#include <QFontInfo>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

// The forms' icons, as the main window loads them before any dialog opens.
static void LoadConsoleImages() { Q_INIT_RESOURCE(console_images); }

namespace {

using namespace keld_test;

struct Window {
    QString name;
    std::function<std::unique_ptr<QWidget>()> make;
};

// The faults of `window` as shown, one view per tab of its outermost tab
// widget, each view grabbed to a PNG.
QStringList ClippedInEachTab(QWidget& window, const QString& name) {
    window.show();
    QCoreApplication::processEvents();
    QTabWidget* tabs = nullptr;
    for (QTabWidget* found : window.findChildren<QTabWidget*>()) {
        if (!found->isVisible()) continue;
        bool nested = false;
        for (QWidget* up = found->parentWidget(); up && up != &window; up = up->parentWidget())
            nested = nested || qobject_cast<QTabWidget*>(up);
        if (!nested) tabs = found;
    }
    QStringList faults;
    if (!tabs) {
        GrabToPng(window, "text-fit-" + name);
        return text_fit::ClippedTexts(window, name);
    }
    for (int index = 0; index < tabs->count(); ++index) {
        if (!tabs->isTabEnabled(index) || !tabs->isTabVisible(index)) continue;
        tabs->setCurrentIndex(index);
        QCoreApplication::processEvents();
        const QString view = QString("%1-%2").arg(name, tabs->widget(index)->objectName());
        GrabToPng(window, "text-fit-" + view);
        faults << text_fit::ClippedTexts(window, view);
    }
    return faults;
}

void WriteWide(std::uint8_t* field, const char* text) {
    for (std::size_t index = 0; text[index]; ++index) field[2 * index] = static_cast<std::uint8_t>(text[index]);
}

// The size the main window opens with on a screen of common size. (The
// offscreen screen is 800 by 600, where the window opens at 800 by 550:
// narrower than its tree's and pane's least widths together.)
const QSize kWindowSize(850, 600);

// Pages and dialogs in a private host with a simulated P420 on its
// loopback, so the older-device dialogs have a device to show.
class ConsoleTextFit : public KeldDeviceTest {
protected:
    void SetUp() override {
        KeldDeviceTest::SetUp();
        // The offscreen platform's own default is 12 points; the console
        // runs on X, where Qt's generic theme gives "Sans Serif" at 9.
        QApplication::setFont(QFont("Sans Serif", 9));
        clear_console_data_folder();
        LoadConsoleImages();
    }

    // The size of the main window's result pane in a window of kWindowSize.
    static QSize PaneSize() {
        HvConsole console;
        EXPECT_TRUE(console.Init());
        console.resize(kWindowSize);
        console.show();
        console.tree->setCurrentItem(console.productItem);
        QCoreApplication::processEvents();
        return ResultView::RecordOf(console.productItem)->page->size();
    }
};

// The measure holds only in the font it was made for, which fontconfig
// resolves to DejaVu Sans from the package install-deps brings.
TEST_F(ConsoleTextFit, TheDefaultFontIsDejaVuSansAtNinePoints) {
    const QFontInfo font(QApplication::font());
    EXPECT_EQ(font.family(), "DejaVu Sans");
    EXPECT_EQ(font.pointSize(), 9);
}

TEST_F(ConsoleTextFit, EveryDialogShowsItsTextsWhole) {
    Start(P420());
    ListViewProfiles profiles("/var/opt/halvermoot/no-profiles.xml");
    KeldProfile* office = nullptr;
    ASSERT_TRUE(record_->GetProfile(1, office));
    QSeriesStationStandin station;
    station.modes = {make_display_mode(800, 600, 16, 60), make_display_mode(1024, 768, 16, 60)};
    station.current = station.modes[1];
    station.auto_login = true;
    station.auto_login_user = "alice";
    station.program = "/usr/bin/xterm";
    StationApiStandin settings_station;
    ProfileServerStandin profile_server;
    profile_server.profiles[1] = {"Fast", true, {}};
    SystemSettingsView settings_page(nullptr,
                                     SystemSettingsServices{&profile_server, &settings_station, true, true, true});
    HvConsoleSettings console_settings;
    ScriptedPrompt prompt;

    const Window windows[] = {
        {"ask_password_dlg",
         [] {
             return std::make_unique<AskPasswordDlg>(nullptr, "Administrator Password",
                                                     "Password is required to open console.");
         }},
        {"set_password_dlg", [] { return std::make_unique<SetPasswordDlg>(nullptr, nullptr, false); }},
        {"send_admin_message", [] { return std::make_unique<SendAdminMessage>(nullptr, "session 1"); }},
        {"resolution_dlg",
         [] {
             auto dialog = std::make_unique<ResolutionDlg>();
             dialog->FillModes(5, 0x11);
             return dialog;
         }},
        {"q_series_card_settings",
         [&] {
             auto dialog = std::make_unique<QSeriesCardSettings>(nullptr, &station);
             dialog->FillModes(0x21);
             return dialog;
         }},
        {"q_series_station_settings",
         [&] {
             auto dialog = std::make_unique<QSeriesStationSettings>(nullptr, &station);
             dialog->Fill(0x21);
             return dialog;
         }},
        {"keld_info_device", [&] { return std::make_unique<KeldInfo>(nullptr, record_.get(), nullptr); }},
        {"keld_info_profile", [&] { return std::make_unique<KeldInfo>(nullptr, record_.get(), &profiles); }},
        {"keld_net_settings_dlg", [&] { return std::make_unique<KeldNetSettingsDlg>(nullptr, record_.get()); }},
        {"keld_con_settings_dlg",
         [&] { return std::make_unique<KeldConSettingsDlg>(nullptr, record_.get(), nullptr); }},
        {"keld_con_details_dlg",
         [&] {
             auto details = std::make_unique<KeldConDetailsDlg>(nullptr);
             details->SetProfile(*office);
             return details;
         }},
        {"p610_settings", [] { return std::make_unique<P610Settings>(nullptr); }},
        {"z610_settings", [] { return std::make_unique<Z610Settings>(nullptr); }},
        {"sender", [] { return std::make_unique<Sender>(nullptr); }},
        {"firmware_updater", [] { return std::make_unique<PSeriesFirmwareUpdater>(nullptr, QList<KeldDev*>{}); }},
        {"firmware_selector", [] { return std::make_unique<FirmwareFileSelector>(nullptr, 300, "/var/opt"); }},
        {"device_group_dialog",
         [&] { return std::make_unique<DeviceGroupDialog>(nullptr, nullptr, kDeviceGroupFamilyP, &console_settings); }},
        {"column_selector", [] { return std::make_unique<ColumnSelector>(nullptr, ColumnsOfChoice({})); }},
        {"search_settings", [&] { return std::make_unique<SearchSettings>(console_settings, nullptr, nullptr); }},
        {"profile_parameter_selector", [] { return std::make_unique<ProfileParameterSelector>(nullptr); }},
        {"performance_profiles_advanced",
         [&] { return std::make_unique<PerformanceProfilesAdvancedAssignment>(nullptr, 2, &settings_page); }},
        {"performance_profile_create",
         [&] { return std::make_unique<CreatePerformanceProfileDialog>(nullptr, &settings_page); }},
        {"performance_profile_delete",
         [&] { return std::make_unique<DeletePerformanceProfileDialog>(nullptr, &settings_page); }},
    };
    for (const Window& window : windows) {
        SCOPED_TRACE(window.name.toStdString());
        const std::unique_ptr<QWidget> widget = window.make();
        const QStringList faults = ClippedInEachTab(*widget, window.name);
        EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    }
}

// The information pages a daemon fills, at the size the main window gives
// its result pane, and the system settings page at its own size with what
// a daemon holds.
TEST_F(ConsoleTextFit, EveryPageFilledFromRecordsShowsItsTextsWhole) {
    TerminalInformationRecord terminal{};
    terminal.card_number = 3;
    terminal.serial_number = 123456;
    terminal.status = 2;
    terminal.station_count = 8;
    terminal.time_high = 30000000;
    WriteWide(terminal.model_text, "Q750");
    WriteWide(terminal.version_text, "4.1");
    StationInformationRecord station{};
    station.record_size = kStationInformationSize;
    station.station_id = 0x21;
    station.state = 3;
    station.low_part = 1;
    station.station_id_again = 0x21;
    WriteWide(station.user_name, "alice");
    SessionDetails* details = NewSampleSessionDetails(SessionKind::kNetwork);
    StationApiStandin settings_station;
    settings_station.values = {{{2, 6}, 600}, {{3, 1}, 1}, {{3, 3}, 70}, {{2, 9}, 1}};
    SystemApiStandin settings_system;

    const QSize pane = PaneSize();
    const Window pages[] = {
        {"info_terminal",
         [&] {
             auto page = std::make_unique<InfoViewTerminal>();
             page->FillCardInfo(terminal);
             page->resize(pane);
             return page;
         }},
        {"info_station",
         [&] {
             auto page = std::make_unique<InfoViewStation>();
             page->FillStationInfo(station);
             page->resize(pane);
             return page;
         }},
        {"info_session",
         [&] {
             auto page = std::make_unique<InfoViewSession>();
             page->SetSession(details, nullptr, nullptr);
             page->Refresh();
             page->resize(pane);
             return page;
         }},
        {"system_settings",
         [&] {
             auto page = std::make_unique<SystemSettingsView>(
                 nullptr, SystemSettingsServices{&settings_system, &settings_station, true, true, true});
             QEvent shown(CommandEventType(ConsoleCommand::kPageShown));
             QCoreApplication::sendEvent(page.get(), &shown);
             return page;
         }},
    };
    for (const Window& page : pages) {
        SCOPED_TRACE(page.name.toStdString());
        const std::unique_ptr<QWidget> widget = page.make();
        const QStringList faults = ClippedInEachTab(*widget, page.name);
        EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    }
    details->Release();
}

// The main window at the size it opens with on a screen of common size,
// one view per node a host without the daemon shows: the version page, the
// list pages, profiles, USB, sessions and the system settings.
TEST_F(ConsoleTextFit, EveryPageOfTheMainWindowShowsItsTextsWhole) {
    HvConsole console;
    ASSERT_TRUE(console.Init());
    console.resize(kWindowSize);
    console.show();
    const std::pair<const char*, QTreeWidgetItem*> nodes[] = {
        {"console_version", console.productItem},  {"console_profiles", console.profilesItem},
        {"console_usb", console.usbItem},          {"console_sessions", console.sessionsItem},
        {"console_devices", console.devicesItem},  {"console_p_series", console.pSeriesItem},
        {"console_z_series", console.zSeriesItem}, {"console_system_settings", console.systemSettingsItem},
    };
    for (const auto& [name, node] : nodes) {
        SCOPED_TRACE(name);
        ASSERT_NE(node, nullptr);
        console.tree->setCurrentItem(node);
        const QStringList faults = ClippedInEachTab(console, name);
        EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    }
}

}  // namespace

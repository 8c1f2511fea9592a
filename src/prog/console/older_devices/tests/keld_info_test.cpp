// The older-device overview against a simulated P420: its pages and rows in
// each mode, and the network and setup-password actions as the device
// receives them.
#include "console/older_devices/keld_info.h"
#include "clientlib/qt/locator.h"
#include "console/devices/p_series_device_list_view.h"
#include "console/dialogs/ask_password_dlg.h"
#include "console/dialogs/set_password_dlg.h"
#include "console/older_devices/keld_con_settings_dlg.h"
#include "console/older_devices/keld_net_settings_dlg.h"
#include "console/profiles/list_view_profiles.h"
#include "keld_dialogs_fixture.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using namespace keld_test;

// In the test's private data folder, never written.
const QString kNoProfilesFile = "/var/opt/halvermoot/no-profiles.xml";

class KeldInfoTest : public KeldDeviceTest {};

// Each case changes the simulated device, loads it, and compares one unbroken stretch of the
// overview's rows.
TEST_F(KeldInfoTest, PagesAndRowsFollowTheModeTheWindowAndEachConnection) {
    struct Case {
        const char* what;
        // Applied before Start, so that the record is loaded with the change already made.
        std::function<void(devsim::SimDevice&)> change;
        bool profile_mode;
        QStringList expected_part;  // these rows, in this order, without gaps
        QStringList absent;
    };
    const Case cases[] = {
        {"connection window shown",
         [](devsim::SimDevice&) {},
         false,
         {"# Connection", "Connection State: Connected",
          "Computer Name: ", "Server IP Address: ", "# Server Settings - Automatic"},
         {"# Profile Information"}},
        {"no connection window: page Connection shows only its state",
         [](devsim::SimDevice& d) { d.state_text = "Desktop"; },
         false,
         {"# Connection", "Connection State: Disconnected", "# Server Settings - Automatic"},
         {"Computer Name: "}},
        {"a disabled connection shows only its name and status",
         [](devsim::SimDevice&) {},
         false,
         {"# Server Settings - Spare", "Connection Name: Spare", "Connection Status: Disabled"},
         {}},
        {"an enabled program connection shows its program rows",
         [](devsim::SimDevice& d) {
             d.profiles[2].fields.enabled = true;
             d.profiles[2].fields.start_program = true;
         },
         false,
         {"# Server Settings - Spare", "Connection Name: Spare", "Connection Status: Enabled",
          "Server IP Addess: 0.0.0.0", "User Name: ", "Application AutoStart: Program",
          "Application Name: /usr/bin/xterm", "Application Directory: /tmp"},
         {}},
        {"an empty connection name gives the group title alone",
         [](devsim::SimDevice& d) { d.profiles[2].fields.connection_name = ""; },
         false,
         {"# Server Settings", "Connection Name: ", "Connection Status: Disabled"},
         {"# Server Settings - Spare"}},
        {"profile mode: the profile's name, then its connections",
         [](devsim::SimDevice&) {},
         true,
         {"# Profile Information", "Profile Name: device1", "# Server Settings - Automatic"},
         {"# Device Information", "# Connection", "# Network Settings"}},
    };
    // Each round builds its own device, record and overview, so the order of the cases does not
    // matter.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        devsim::SimDevice device = P420();
        c.change(device);
        Start(device);
        ListViewProfiles profiles(kNoProfilesFile);
        // The profile list passed here is what selects the mode; its file does not exist, and the
        // shown device still comes from the record.
        KeldInfo info(nullptr, record_.get(), c.profile_mode ? &profiles : nullptr);
        const QStringList rows = OverviewRows(*info.ui.treeWidgetInfo);
        // Finds the group title that opens the expected stretch. The row must exist before the
        // slice below is taken, since an index of -1 would compare the wrong rows.
        const int at = rows.indexOf(c.expected_part.front());
        ASSERT_GE(at, 0) << rows.join('\n').toStdString();
        // Joined into one text, so a failure prints both lists in full. An extra, missing or moved
        // row inside the stretch makes the texts differ.
        EXPECT_EQ(rows.mid(at, c.expected_part.size()).join('\n').toStdString(),
                  c.expected_part.join('\n').toStdString())
            << rows.join('\n').toStdString();
        for (const QString& row : c.absent) EXPECT_FALSE(rows.contains(row)) << row.toStdString();
        if (!c.profile_mode) {
            // Group titles are the rows that begin with "# ". The first five are the fixed pages;
            // the connections' "Server Settings" groups follow and are cut off here.
            EXPECT_EQ(rows.filter(QRegularExpression("^# ")).mid(0, 5),
                      (QStringList{"# Device Information", "# Firmware", "# Network Settings", "# Password Settings",
                                   "# Connection"}));
        }
        EXPECT_TRUE(HeardSince().empty()) << "showing the overview asks the device nothing";
        // The record and the simulator go before the next Start makes new ones. The overview is
        // still alive at this point and keeps the device through its own reference.
        record_.reset();
        simulator_.reset();
    }
}

// Both modes are built from the same record, so the difference in buttons and title comes from the
// profile list alone.
TEST_F(KeldInfoTest, ProfileModeOffersOnlyConnectionSettingsAndClose) {
    Start(P420());
    ListViewProfiles profiles(kNoProfilesFile);
    KeldInfo device_mode(nullptr, record_.get(), nullptr);
    KeldInfo profile_mode(nullptr, record_.get(), &profiles);
    // The dialogs are not shown, hence isVisibleTo. The texts are sorted, so the buttons' order in
    // the layout plays no part.
    const auto visible = [](KeldInfo& dialog) {
        QStringList texts;
        for (QPushButton* button : dialog.findChildren<QPushButton*>())
            if (button->isVisibleTo(&dialog)) texts << button->text();
        texts.sort();
        return texts;
    };
    EXPECT_EQ(visible(profile_mode), (QStringList{"Close", "Connection Settings..."}));
    EXPECT_EQ(profile_mode.windowTitle(), "Profile Overview");
    // Device mode adds the two actions that send a set-info request to the device.
    EXPECT_EQ(visible(device_mode),
              (QStringList{"Close", "Connection Settings...", "Network Settings...", "Setup Password..."}));
    EXPECT_EQ(device_mode.windowTitle(), "P-Series P410/P420 Device Overview");
}

// The network dialog as the administrator fills it: the check box, then
// the two masked fields typed as text.
struct NetworkCase {
    // Also becomes the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* what;
    // The mode the device starts in; the next field is the one the administrator chooses.
    bool device_dynamic;
    bool dynamic;
    const char* address;  // null: left as loaded
    const char* gateway;
    QStringList warnings;
    bool sends;
    std::uint32_t sent_static = 0;  // network byte order
    std::uint32_t sent_gateway = 0;
};

class KeldNetworkTest : public KeldDeviceTest, public testing::WithParamInterface<NetworkCase> {};

// Opens the network dialog from the overview, fills it as the case says and presses OK. The checks
// then go from the warnings through the request to the record, the overview and its parent.
TEST_P(KeldNetworkTest, SendsOnlyAChangeWithDecimalAddresses) {
    const NetworkCase& c = GetParam();
    devsim::SimDevice device = P420();
    // The two addresses below are the same in all cases, so a field left as loaded has a known
    // value in the request.
    device.address_mode = c.device_dynamic ? 1 : 0;
    device.static_address = inet_addr("192.168.5.7");
    device.gateway_address = inet_addr("192.168.5.1");
    Start(device);
    EventRecorder parent;
    auto* info = new KeldInfo(&parent, record_.get(), nullptr);
    bool stayed_open = false;
    // Registered before OnNetworkSettings, which does not return until the dialog has closed. The
    // inner checks also show that the static group follows the check box, both as loaded and after
    // the change.
    AnswerNextDialog<KeldNetSettingsDlg>([&](KeldNetSettingsDlg& dialog) {
        EXPECT_EQ(dialog.ui.checkBoxDynamicAddress->isChecked(), c.device_dynamic);
        EXPECT_EQ(dialog.ui.groupBoxStaticAddress->isEnabled(), !c.device_dynamic);
        dialog.ui.checkBoxDynamicAddress->setChecked(c.dynamic);
        EXPECT_EQ(dialog.ui.groupBoxStaticAddress->isEnabled(), !c.dynamic);
        if (c.address) dialog.ui.lineEditDeviceIpAddress->setText(c.address);
        if (c.gateway) dialog.ui.lineEditGatewayIpAddress->setText(c.gateway);
        dialog.ui.buttonBox->button(QDialogButtonBox::Ok)->click();
        stayed_open = dialog.isVisible();
        // After a warning the dialog is still open and has to be closed here, or the call that
        // opened it would not return.
        if (stayed_open) dialog.reject();
    });
    info->OnNetworkSettings();
    EXPECT_EQ(Warnings().join('|').toStdString(), c.warnings.join('|').toStdString());
    // A warning and a dialog that stays open belong together: neither may occur without the other.
    EXPECT_EQ(stayed_open, !c.warnings.isEmpty());

    const std::vector<Heard> heard = HeardSince();
    std::vector<Heard> set_info;
    // Other requests may go along with a change, so the set-info requests are picked out and
    // counted separately.
    for (const Heard& h : heard)
        if (h.type() == kKeldTypeSetInfo) set_info.push_back(h);
    // Stops the test on a wrong count, since the checks below read the first element.
    ASSERT_EQ(set_info.size(), c.sends ? 1u : 0u);
    if (c.sends) {
        // The mask is followed by the static address, the gateway and the mode, one 32-bit word
        // each. All three go out together: in "NewStaticAddress" just the address was typed, yet
        // the loaded gateway is sent with it.
        EXPECT_EQ(U32(set_info[0].bytes, 32), kKeldSetAddresses);
        EXPECT_EQ(U32(set_info[0].bytes, 36), c.sent_static);
        EXPECT_EQ(U32(set_info[0].bytes, 40), c.sent_gateway);
        EXPECT_EQ(U32(set_info[0].bytes, 44), c.dynamic ? 1u : 0u);
        EXPECT_EQ(simulator_->device(0).static_address, c.sent_static);
        // The record and the overview follow, and the opener is told.
        QString shown;
        record_->ColumnText(kColumnStaticIp, shown);
        // The shown text is turned back into a number, so the comparison covers the address and
        // not merely some text in the column.
        EXPECT_EQ(inet_addr(shown.toLatin1().constData()), c.sent_static);
        EXPECT_TRUE(OverviewRows(*info->ui.treeWidgetInfo).contains("Static IP: " + shown));
        EXPECT_NE(std::find(parent.types.begin(), parent.types.end(), 1123), parent.types.end());
    } else {
        // An unchanged or refused choice must produce no request of any type, and the parent must
        // not be told of a change.
        EXPECT_TRUE(heard.empty());
        EXPECT_EQ(std::find(parent.types.begin(), parent.types.end(), 1123), parent.types.end());
    }
    delete info;
}

INSTANTIATE_TEST_SUITE_P(Cases, KeldNetworkTest,
                         testing::Values(NetworkCase{"AutomaticKept", true, true, nullptr, nullptr, {}, false},
                                         NetworkCase{"StaticUnchanged", false, false, nullptr, nullptr, {}, false},
                                         NetworkCase{"SwitchToStaticZeroPadded",
                                                     true,
                                                     false,
                                                     "10.0.0.010",
                                                     "010.000.000.001",
                                                     {},
                                                     true,
                                                     inet_addr("10.0.0.10"),
                                                     inet_addr("10.0.0.1")},
                                         NetworkCase{"NewStaticAddress",
                                                     false,
                                                     false,
                                                     "172.16.0.9",
                                                     nullptr,
                                                     {},
                                                     true,
                                                     inet_addr("172.16.0.9"),
                                                     inet_addr("192.168.5.1")},
                                         NetworkCase{"SwitchToAutomatic",
                                                     false,
                                                     true,
                                                     nullptr,
                                                     nullptr,
                                                     {},
                                                     true,
                                                     inet_addr("192.168.5.7"),
                                                     inet_addr("192.168.5.1")},
                                         NetworkCase{"BroadcastAddressRefused",
                                                     true,
                                                     false,
                                                     "255.255.255.255",
                                                     "10.0.0.1",
                                                     {"Invalid device IP address."},
                                                     false},
                                         NetworkCase{"IncompleteGatewayRefused",
                                                     true,
                                                     false,
                                                     "10.0.0.9",
                                                     "10.1",
                                                     {"Invalid default gateway IP address."},
                                                     false}),
                         [](const testing::TestParamInfo<NetworkCase>& info) { return std::string(info.param.what); });

// The cases share one device and one overview, and each starts from what the one before left
// behind. Their order therefore matters: "the same password again" has a meaning only after the
// first case.
TEST_F(KeldInfoTest, SetupPasswordSendsProtectionAndTheBlockOnlyWhenChanged) {
    struct Case {
        const char* what;
        bool enable;
        const char* password;
        bool sends;
    };
    const Case cases[] = {
        {"switching protection on sends mask 0x60 with the block", true, "s3cret", true},
        {"the same password again sends nothing", true, "s3cret", false},
        {"another password sends it", true, "other1", true},
        {"switching protection off sends the off flag", false, "", true},
        {"protection off again sends nothing", false, "", false},
    };
    Start(P420());
    KeldInfo info(nullptr, record_.get(), nullptr);
    // Set-info requests heard up to the last case that sent one. HeardSince keeps growing over the
    // whole test, so each round compares totals; they run 1, 1, 2, 3, 3.
    std::size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Registered before the call that opens the dialog, as OnSetupPassword returns only after
        // it has closed.
        AnswerNextDialog<SetPasswordDlg>([&](SetPasswordDlg& dialog) {
            dialog.ui.checkBoxEnablePassword->setChecked(c.enable);
            dialog.ui.lineEditPassword1->setText(c.password);
            dialog.ui.lineEditPassword2->setText(c.password);
            dialog.ui.buttonBox->button(QDialogButtonBox::Ok)->click();
        });
        info.OnSetupPassword();
        std::vector<Heard> set_info;
        for (const Heard& h : HeardSince())
            if (h.type() == kKeldTypeSetInfo) set_info.push_back(h);
        ASSERT_EQ(set_info.size(), sent + (c.sends ? 1 : 0));
        // Nothing new was sent, so there is no request to look at and the count stays as it is.
        if (!c.sends) continue;
        sent = set_info.size();
        const Bytes& request = set_info.back().bytes;
        // Both flags are set even when protection is switched off, so the password block goes out
        // in that case too.
        EXPECT_EQ(U32(request, 32), kKeldSetProtection | kKeldSetPassword);
        // The word means "protection off", so it runs against the check box: 0 when protection is
        // on and 1 when it is off.
        EXPECT_EQ(U32(request, 56), c.enable ? 0u : 1u);
        const devsim::SimDevice device = simulator_->device(0);
        EXPECT_EQ(device.protection_off, c.enable ? 0u : 1u);
        // The device must hold the block from offset 60 on exactly as it was sent, over its full
        // length.
        EXPECT_TRUE(std::equal(device.setup_password.begin(), device.setup_password.end(), request.begin() + 60));
        if (c.enable) {
            // Compared only with protection on; for the switched-off case the column below is what
            // counts.
            EXPECT_EQ(record_->GetPassword(), c.password);
        }
        QString shown;
        record_->ColumnText(kColumnPassword, shown);
        // The column tells whether a password is set and never shows the password itself.
        EXPECT_EQ(shown, c.enable ? "Enabled" : "Disabled");
    }
}

// The P-series list opens the overview of an older device on a double
// click, behind the device's setup password; a change made in the
// connection settings reaches the overview and the list's row.
TEST_F(KeldInfoTest, DoubleClickOpensTheOverviewWhoseChangesReachTheList) {
    devsim::SimDevice device = P420();
    // 0 means that protection is on, so the double click has to ask for the password first.
    device.protection_off = 0;
    // Copies the two letters without a terminating zero; the rest of the block stays as P420 built
    // it.
    std::copy_n("pw", 2, device.setup_password.begin());
    Start(device);
    // Counted by reference and used by the page, so it is released after the inner block has
    // destroyed the page.
    auto* locator = new Locator;
    {
        PSeriesDeviceListView page(locator);
        page.AddOrUpdateDevice(record_.get());
        QTreeWidgetItem* row = page.Tree()->topLevelItem(0);
        ASSERT_NE(row, nullptr);

        bool opened = false;
        // First attempt, with a wrong password: the one warning expected is the whole outcome.
        AnswerNextDialog<AskPasswordDlg>([](AskPasswordDlg& ask) {
            ask.ui.lineEditPassword->setText("wrong");
            ask.ui.buttonBox->button(QDialogButtonBox::Ok)->click();
        });
        page.OnItemDoubleClicked(row, 0);
        EXPECT_EQ(Warnings(), QStringList{"Wrong password!"});

        // Kept outside the answer, because the overview is gone by the time the rows are checked.
        QStringList overview_after_edit;
        AnswerNextDialog<AskPasswordDlg>([](AskPasswordDlg& ask) {
            ask.ui.lineEditPassword->setText("pw");
            ask.ui.buttonBox->button(QDialogButtonBox::Ok)->click();
        });
        // Registered together with the password answer, since a single double click leads through
        // both dialogs: the password first, then the overview.
        AnswerNextDialog<KeldInfo>([&](KeldInfo& info) {
            // The overview must show the very record the list holds and have the page as its
            // parent, as that is where its change event goes.
            opened = info.Device() == record_.get() && info.parent() == &page;
            // Nested, because the settings dialog opens from the button clicked a few lines below.
            AnswerNextDialog<KeldConSettingsDlg>([](KeldConSettingsDlg& settings) {
                settings.ui.lineEditName->setText("desk-9");
                settings.ui.buttonBox->button(QDialogButtonBox::Ok)->click();
            });
            info.ui.pushButtonConnectionSettings->click();
            // The click above returns after the settings dialog has closed, so the rows already
            // show the new name while the overview is still open.
            overview_after_edit = OverviewRows(*info.ui.treeWidgetInfo);
            info.ui.pushButtonClose->click();
        });
        // One call runs the whole chain: password, overview, connection settings and back.
        page.OnItemDoubleClicked(row, 0);
        EXPECT_TRUE(opened);
        EXPECT_TRUE(overview_after_edit.contains("Device Name: desk-9"))
            << overview_after_edit.join('\n').toStdString();
        // The same row item is read again, so the list has to update it in place and not replace
        // it.
        EXPECT_EQ(row->text(0), "desk-9");
        EXPECT_EQ(simulator_->device(0).name, "desk-9");
    }
    // The test gives up its own reference last, after the page that was built on the locator.
    locator->Release();
}

}  // namespace

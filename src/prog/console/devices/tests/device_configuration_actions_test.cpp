// The main window's device configuration actions against simulated devices
// on this process's private loopback: reset, storing a profile, and pushing
// one, with the boxes answered by the box helper.
#include "console/devices/device_configuration_actions.h"
#include "console/dialogs/ask_password_dlg.h"
#include "console/profiles/list_view_profiles.h"
#include "console/profiles/profile_parameter_selector.h"
#include "modal_watch.h"
#include "sender_test_support.h"
#include "temp_dir.h"
#include "visible_texts.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace sender_test;

// Passed to the simulator as the model of an older device.
constexpr std::uint32_t kP420Model = 420;

// Takes the device by value, so the caller's copy keeps its own name.
devsim::SimDevice Named(devsim::SimDevice device, const char* name) {
    device.name = name;
    return device;
}
// The number picks the loopback address and must equal the device's place in the list given to
// Start. The simulator gets number + 1, so device 0 does not end up with 0.
devsim::SimDevice P420(unsigned number, const char* name) {
    return Named(devsim::sim_older(inet_addr(DeviceIp(number).c_str()), number + 1, kP420Model), name);
}
// Has the same signature as the P610 maker in the settings test, so both fit into one table of
// cases.
devsim::SimDevice Z610(unsigned number, const char* name) {
    return Named(devsim::sim_z610(inet_addr(DeviceIp(number).c_str()), number + 1), name);
}

// As discovery makes it from the device's first head's answer (a Z610
// answers for heads 1 to 3).
RecordPtr RecordOfFirstHead(const devsim::SimDevice& device, unsigned number) {
    // The reply is built in memory from the simulated device, so no datagram is sent and the
    // simulator's list of heard messages stays empty.
    const KeldDatagram reply = devsim::sim_info_reply(device, device.heads.front(), 1, std::nullopt);
    // The span has a fixed length, so the reply must hold at least kKeldInfoReplySize bytes;
    // anything beyond them is ignored.
    RecordPtr record(
        new KeldDev(std::span<const std::uint8_t, kKeldInfoReplySize>(reply.data(), kKeldInfoReplySize), nullptr));
    // Nothing was received from the network, so the device's address is filled in by hand.
    record->SetOrigin({.device = DeviceAddress(number)});
    return record;
}

// Picks the boxes of one kind and keeps their order, so questions can be compared as a list even
// when warnings came up between them.
QStringList TextsOf(const std::vector<ConsoleBoxRequest>& boxes, BoxKind kind) {
    QStringList texts;
    for (const ConsoleBoxRequest& box : boxes)
        if (box.kind == kind) texts << box.text;
    return texts;
}

// Shared by the tests of the actions: a simulator, one record per simulated device, a scripted
// prompt that answers the boxes, and a profile file in a temporary folder.
class DeviceActionsTest : public SenderHost {
protected:
    void SetUp() override {
        SenderHost::SetUp();
        // A QWidget may only be created once the application object exists, so the parent is made
        // after the base class is set up and not as a plain member.
        parent_holder_ = std::make_unique<QWidget>();
        parent_ = parent_holder_.get();
    }

    // Replaces the simulator and the records, so a test can call it once per case and begin with
    // fresh counters. Device i must have been made for number i, because record i gets the address
    // of that number.
    void Start(std::vector<devsim::SimDevice> devices) {
        devsim::SimulatorConfig config;
        config.devices = std::move(devices);
        simulator_ = std::make_unique<devsim::DeviceSimulator>(config);
        records_.clear();
        for (unsigned i = 0; i < config.devices.size(); ++i) {
            records_.push_back(RecordOfFirstHead(config.devices[i], i));
            // The actions pass over records that are not live, so each starts out live and a test
            // clears the flag where it needs to.
            records_.back()->SetLive(true);
        }
    }
    // Borrowed pointers: records_ keeps the ownership, and the next Start makes them invalid.
    QList<KeldDev*> Devices() const {
        QList<KeldDev*> devices;
        for (const RecordPtr& record : records_) devices << record.get();
        return devices;
    }
    // The types of all messages since Start, in the order heard and for all devices together.
    std::vector<std::uint16_t> TypesHeard() const {
        std::vector<std::uint16_t> types;
        for (const Heard& h : HeardBy(*simulator_)) types.push_back(h.type());
        return types;
    }

    // Must stay declared before file_, whose initializer already uses the folder.
    TempDir folder_;
    const QString file_ = QString::fromStdString(folder_.File("Profiles.xml"));
    ScriptedPrompt prompt_;
    std::unique_ptr<QWidget> parent_holder_;
    QWidget* parent_ = nullptr;
    std::unique_ptr<devsim::DeviceSimulator> simulator_;
    std::vector<RecordPtr> records_;
};

// Walks through the four answers of the reset question and the live flag. Each case lists the
// questions expected and how often each device was reset.
TEST_F(DeviceActionsTest, ResetAsksPerDeviceAndRunsOneSenderEach) {
    struct Case {
        const char* what;
        std::deque<QMessageBox::StandardButton> answers;
        std::vector<bool> live;
        QStringList questions;
        std::vector<unsigned> resets;
    };
    // In the first case one Yes to All covers all three devices, giving one question and resets of
    // 1, 1, 1. In the second, No leaves device one at 0, Yes resets device two, and No to All at
    // device three ends the run, giving 0, 1, 0.
    const Case cases[] = {
        {"Yes to All at the first question",
         {QMessageBox::YesToAll},
         {true, true, true},
         {"Reset device one?"},
         {1, 1, 1}},
        {"No skips, No to All ends",
         {QMessageBox::No, QMessageBox::Yes, QMessageBox::NoToAll},
         {true, true, true},
         {"Reset device one?", "Reset device two?", "Reset device three?"},
         {0, 1, 0}},
        {"a device that is not live is skipped unasked",
         {QMessageBox::Yes, QMessageBox::Yes},
         {true, false, true},
         {"Reset device one?", "Reset device three?"},
         {1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start({Named(Device(0), "one"), Named(Device(1), "two"), Named(Device(2), "three")});
        // Start has just marked all records live, so the flags of the case must be set after it.
        for (std::size_t i = 0; i < c.live.size(); ++i) records_[i]->SetLive(c.live[i]);
        prompt_.boxes.clear();
        prompt_.answers = c.answers;
        DeviceConfigurationActions(nullptr, nullptr).ResetDevices(parent_, Devices());

        EXPECT_EQ(TextsOf(prompt_.boxes, BoxKind::kQuestion), c.questions);
        // Reading the first box relies on every case asking at least one question, which the
        // comparison above has already covered.
        EXPECT_EQ(prompt_.boxes.front().buttons,
                  QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::NoToAll);
        EXPECT_EQ(prompt_.boxes.front().default_button, QMessageBox::Yes);
        EXPECT_EQ(prompt_.boxes.front().parent, parent_);
        // Exact counts are compared, so a device reset twice fails here just like one that was
        // missed.
        for (std::size_t i = 0; i < c.resets.size(); ++i)
            EXPECT_EQ(simulator_->device(i).resets, c.resets[i]) << "device " << i;
    }
}

// Runs the store action twice on one profile list, first refusing and then allowing the
// replacement of a profile with the same name.
TEST_F(DeviceActionsTest, StoringOverAnExistingProfileAskedNoLeavesTheFileAsItWas) {
    Start({P420(0, "Lobby")});
    {
        ListViewProfiles writer(file_);
        // The stored profile has the same name but comes from device number 1, while the live
        // device is number 0. Their serial numbers can therefore tell later which of the two is in
        // the file.
        RecordPtr old = RecordOf(P420(1, "Lobby"), 1);
        writer.AddProfile(old.get());
        ASSERT_TRUE(writer.SaveProfiles());
    }
    const std::string before = read_text(file_.toStdString());
    // Opened only after the writer has saved, so it starts with the old Lobby profile.
    ListViewProfiles page(file_);

    // Answers are used up in the order of the boxes: Yes to storing, No to replacing.
    prompt_.answers = {QMessageBox::Yes, QMessageBox::No};
    DeviceConfigurationActions(nullptr, &page).StoreConfigurationProfile(Devices());
    EXPECT_EQ(TextsOf(prompt_.boxes, BoxKind::kQuestion),
              (QStringList{"Store configuration profile for device Lobby?",
                           "Profile with name \"Lobby\" already exists.\n\nReplace this profile?"}));
    ASSERT_EQ(prompt_.boxes.size(), 2u);
    EXPECT_EQ(prompt_.boxes[1].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(read_text(file_.toStdString()), before);
    // Three messages, all profile reads: refusing the replacement holds back the save, not the
    // reading of the device.
    EXPECT_EQ(TypesHeard(), std::vector<std::uint16_t>(3, kKeldTypeGetProfile)) << "the read phase still ran";

    // Yes replaces the profile with the device's settings and saves.
    prompt_.boxes.clear();
    prompt_.answers = {QMessageBox::Yes, QMessageBox::Yes};
    DeviceConfigurationActions(nullptr, &page).StoreConfigurationProfile(Devices());
    EXPECT_NE(read_text(file_.toStdString()), before);
    // Read again from the file, so the test sees what was saved and not what the page holds in
    // memory.
    ListViewProfiles reread(file_);
    KeldDev* stored = reread.FindProfile("Lobby");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->GetSerialNumber(), records_[0]->GetSerialNumber());
}

// One device that fails to answer must not keep the next one from being stored.
TEST_F(DeviceActionsTest, AFailedReadClearsTheLiveFlagAndStoresNothing) {
    devsim::SimDevice failing = P420(0, "Lobby");
    // A silent device never answers this request, so the read of its settings fails.
    failing.faults[kKeldTypeGetProfile] = devsim::SimFault{.silent = true};
    Start({failing, P420(1, "Hall")});
    ListViewProfiles page(file_);

    // Ok closes the error box for Lobby; Yes then answers the question for Hall.
    prompt_.answers = {QMessageBox::Ok, QMessageBox::Yes};
    DeviceConfigurationActions(nullptr, &page).StoreConfigurationProfile(Devices());
    EXPECT_EQ(TextsOf(prompt_.boxes, BoxKind::kCritical),
              QStringList{"Failed to get device settings (video mode list)."});
    EXPECT_FALSE(records_[0]->IsLive());
    // Lobby is not asked about at all: the device is read before the question, and a failed read
    // ends its turn.
    EXPECT_EQ(TextsOf(prompt_.boxes, BoxKind::kQuestion), QStringList{"Store configuration profile for device Hall?"});
    EXPECT_EQ(page.FindProfile("Lobby"), nullptr);
    EXPECT_NE(page.FindProfile("Hall"), nullptr);
}

// Accepts the parameter selector after `choose` acted on it; rejects any
// other dialog.
std::function<void(QDialog&)> AcceptSelector(std::function<void(ProfileParameterSelector&)> choose = nullptr) {
    // The callback is captured by value because the returned function is called long after this
    // one has ended.
    return [choose](QDialog& dialog) {
        auto* selector = qobject_cast<ProfileParameterSelector*>(&dialog);
        // Any other dialog is left untouched here, so a test can call this first and then deal
        // with its own dialog.
        if (!selector) return;
        // The choice must be changed before accept, which is when the checked entries are gathered
        // into the result.
        if (choose) choose(*selector);
        selector->accept();
    };
}

// Two ways in which nothing is pushed: a profile whose model does not fit the device, and a
// selector accepted with no entry checked.
TEST_F(DeviceActionsTest, ApplyRefusesAProfileOfAnotherModelAndAnEmptyChoice) {
    Start({Z610(0, "Kiosk <1> & co")});
    // A P610 profile for a Z610 device. Both names carry markup characters, so a name that goes
    // unescaped into rich text would show in the comparison.
    RecordPtr profile = RecordOf(Device(1), 1);
    profile->SetName("P610 <b>profile</b>");
    // Counted beforehand, so that only messages caused by the action matter.
    const auto heard_before = HeardBy(*simulator_).size();
    {
        // Lives in its own block, so this watch is gone before the second one below is set up.
        ModalDialogWatch dialogs(AcceptSelector());
        prompt_.answers = {QMessageBox::Yes};
        DeviceConfigurationActions(nullptr, nullptr).ApplyConfigurationProfile(parent_, profile.get(), Devices());
        EXPECT_EQ(dialogs.opened, QStringList{"ProfileParameterSelector"});
    }
    ASSERT_EQ(prompt_.boxes.size(), 2u);
    // Rich text with both names escaped; the warning is plain text.
    EXPECT_EQ(prompt_.boxes[0].format, Qt::RichText);
    EXPECT_EQ(prompt_.boxes[0].text,
              "Do you want to apply profile <b>P610 &lt;b&gt;profile&lt;/b&gt;</b> to device "
              "<b>Kiosk &lt;1&gt; &amp; co</b>?");
    // The refusal is the second box: the models are compared only after the user has agreed to
    // apply the profile.
    EXPECT_EQ(prompt_.boxes[1].kind, BoxKind::kWarning);
    EXPECT_EQ(prompt_.boxes[1].format, Qt::PlainText);
    EXPECT_EQ(prompt_.boxes[1].text, "Profile P610 <b>profile</b> cannot be applied to device Kiosk <1> & co");
    EXPECT_EQ(HeardBy(*simulator_).size(), heard_before) << "nothing was sent";

    prompt_.boxes.clear();
    // All entries start out checked, so a single toggle clears them all.
    ModalDialogWatch dialogs(AcceptSelector([](ProfileParameterSelector& s) { s.SelectUnselectAllClicked(); }));
    DeviceConfigurationActions(nullptr, nullptr).ApplyConfigurationProfile(parent_, profile.get(), Devices());
    EXPECT_EQ(TextsOf(prompt_.boxes, BoxKind::kWarning),
              QStringList{"You must select at least one parameter to push."});
    // The empty choice is caught before any device is asked about, which is why no answer is
    // scripted for this run.
    EXPECT_TRUE(TextsOf(prompt_.boxes, BoxKind::kQuestion).isEmpty());
}

// Pushes the connections of one older device to another. The password, where the target has one,
// decides whether anything arrives.
TEST_F(DeviceActionsTest, ApplyToAnOlderDeviceSendsTheProfilesConnectionsAfterThePassword) {
    struct Case {
        const char* what;
        bool protect;
        QString typed;
        bool sent;
    };
    // The two wrong passwords are near misses. "secreT" has the right length and would pass a
    // comparison that ignores case; "secre" would pass one that compares only as many characters
    // as were typed.
    const Case cases[] = {
        {"no password protection", false, "", true},
        {"the right password", true, "secret", true},
        {"a wrong password of the same length", true, "secreT", false},
        {"a prefix of the password", true, "secre", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        devsim::SimDevice target = P420(0, "Desk");
        devsim::SimDevice source = P420(1, "Template");
        // Values the target does not have, so their presence on the target afterwards shows that
        // the push took place.
        source.profiles[1].fields.connection_name = "Head office";
        source.profiles[1].fields.enabled = true;
        source.auto_profile_index = 1;
        if (c.protect) {
            // The field is inverted: zero means that the protection is on.
            target.protection_off = 0;
            // Copies the six letters without a terminating zero; the rest of the array stays as it
            // was.
            std::copy_n("secret", 6, target.setup_password.begin());
        }
        Start({target, source});
        // Records made by Start know only the info reply. The profiles have to be read from the
        // devices before they can be applied.
        ASSERT_TRUE(records_[1]->FetchProfiles());
        ASSERT_TRUE(records_[0]->FetchProfiles());
        prompt_.boxes.clear();
        prompt_.answers = {QMessageBox::Yes};
        // Handles both dialogs in turn. The first call does nothing for the password dialog, and
        // the cast below does nothing for the selector.
        ModalDialogWatch dialogs([&](QDialog& dialog) {
            AcceptSelector()(dialog);
            if (auto* ask = qobject_cast<AskPasswordDlg*>(&dialog)) {
                EXPECT_EQ(ask->windowTitle(), "Device Password");
                // The text has to be in place before accept, as the dialog closes with it.
                ask->ui.lineEditPassword->setText(c.typed);
                ask->accept();
            }
        });
        DeviceConfigurationActions(nullptr, nullptr)
            .ApplyConfigurationProfile(parent_, records_[1].get(), {records_[0].get()});

        // The password is asked for after the parameters are chosen, and not at all when the
        // target has no protection.
        EXPECT_EQ(dialogs.opened, c.protect ? (QStringList{"ProfileParameterSelector", "AskPasswordDlg"})
                                            : QStringList{"ProfileParameterSelector"});
        EXPECT_EQ(TextsOf(prompt_.boxes, BoxKind::kWarning), c.sent ? QStringList() : QStringList{"Wrong password!"});
        // One snapshot of the target, so both comparisons below look at the same state.
        const devsim::SimDevice now = simulator_->device(0);
        // Compared with c.sent in both directions: the right password must change the target, and
        // a wrong one must leave it alone.
        EXPECT_EQ(now.profiles[1].fields.connection_name == "Head office", c.sent);
        EXPECT_EQ(now.auto_profile_index == 1u, c.sent);
    }
}

// Devices of this kind get their settings in a block, and the type of the block message differs
// between the two models.
TEST_F(DeviceActionsTest, ApplyToASettingsCapableDevicePushesThroughItsSettingsDialogUnseen) {
    struct Case {
        const char* what;
        std::function<devsim::SimDevice(unsigned, const char*)> make;
        std::uint16_t settings_type;
    };
    auto p610 = [](unsigned number, const char* name) {
        devsim::SimDevice device = Named(Device(number), name);
        device.build_number = 10300;  // firmware 1.3: settings-capable
        return device;
    };
    const Case cases[] = {
        {"P610", p610, kKeldTypeSetBlock},
        {"Z610", Z610, kKeldTypeSetExtBlock},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start({c.make(0, "Desk"), c.make(1, "Template")});
        KeldDev& source = *records_[1];
        ASSERT_TRUE(source.FetchProfiles());
        // The profile must hold the kind of settings its model uses: the plain configuration for
        // the P610, the extended one for the Z610.
        ASSERT_TRUE(c.settings_type == kKeldTypeSetBlock ? source.FetchConfig() : source.FetchExtendedConfig());
        // The fetches above have already reached the simulator; counting here keeps them out of
        // the comparison.
        const auto heard_before = HeardBy(*simulator_).size();
        prompt_.boxes.clear();
        prompt_.answers = {QMessageBox::Yes};
        ModalDialogWatch dialogs(AcceptSelector());
        DeviceConfigurationActions(nullptr, nullptr).ApplyConfigurationProfile(parent_, &source, {records_[0].get()});

        EXPECT_EQ(dialogs.opened, QStringList{"ProfileParameterSelector"}) << "the settings dialog is never shown";
        std::vector<std::uint16_t> sent;
        const auto heard = HeardBy(*simulator_);
        // Only new messages to device 0, the target, are collected. The source is also simulated
        // and would otherwise mix in its own traffic.
        for (std::size_t i = heard_before; i < heard.size(); ++i)
            if (heard[i].device == 0) sent.push_back(heard[i].type());
        // Looks for the block anywhere among the messages, since the push may send others before
        // and after it.
        EXPECT_NE(std::find(sent.begin(), sent.end(), c.settings_type), sent.end());
        EXPECT_EQ(simulator_->device(1).resets, 0u) << "the profile's own device is left alone";
    }
}

// Covers the toggle button and what accept hands back to the caller.
TEST(ProfileParameterSelectorTest, ExtraButtonTogglesEveryEntryAndAcceptGivesTheCheckedIds) {
    ConsoleTestApp();
    ProfileParameterSelector selector(nullptr);
    // Reads the list anew on each call. The id of a parameter is kept as the type of its list
    // item.
    auto checked = [&] {
        QList<int> ids;
        for (int row = 0; row < selector.list->count(); ++row)
            if (selector.list->item(row)->checkState() == Qt::Checked) ids << selector.list->item(row)->type();
        return ids;
    };
    const QList<int> all{1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(checked(), all);
    EXPECT_EQ(selector.selectButton->text(), "Unselect All");
    QTest::mouseClick(selector.selectButton, Qt::LeftButton);
    EXPECT_EQ(selector.selectButton->text(), "Select All");
    EXPECT_TRUE(checked().isEmpty());
    QTest::mouseClick(selector.selectButton, Qt::LeftButton);
    EXPECT_EQ(selector.selectButton->text(), "Unselect All");
    EXPECT_EQ(checked(), all);

    // Ids are one higher than the rows, so rows 1 and 5 carry ids 2 and 6, and 1, 3, 4, 5, 7
    // remain.
    selector.list->item(1)->setCheckState(Qt::Unchecked);
    selector.list->item(5)->setCheckState(Qt::Unchecked);
    selector.accept();
    // Holds ids, not rows, and is read after accept.
    EXPECT_EQ(selector.selected, (QList<int>{1, 3, 4, 5, 7}));
}

// Grabs the selector and looks for the text of its rows and buttons.
TEST(ProfileParameterSelectorTest, GrabsAtItsFixedSizeWithItsEntries) {
    ConsoleTestApp();
    ProfileParameterSelector selector(nullptr);
    // The texts are gathered from visible widgets, so the dialog has to be shown first.
    selector.show();
    EXPECT_EQ(selector.windowTitle(), "Select Profile Parameters To Push");
    EXPECT_FALSE(selector.windowFlags() & Qt::WindowContextHelpButtonHint);
    const QImage image = GrabToPng(selector, "profile_parameter_selector");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(300, 160));
    EXPECT_GT(ColourCount(image, image.rect()), 4);
    // List rows are items and not widgets, so a search through the child widgets would pass them
    // by. The callback supplies their texts and returns nothing for other widgets.
    const QStringList texts = VisibleTexts(selector, [](const QWidget& widget) {
        QStringList rows;
        if (const auto* list = qobject_cast<const QListWidget*>(&widget))
            for (int row = 0; row < list->count(); ++row) rows << list->item(row)->text();
        return rows;
    });
    for (const char* text : {"Connections Settings", "Server Groups", "Video Settings (Resolution/Refresh Rate)",
                             "\"Sleep if idle for\" Option", "Autologin Settings", "Device Setup Password Settings",
                             "Device Update Settings", "Unselect All", "OK", "Cancel"})
        EXPECT_TRUE(texts.contains(text)) << text << ": " << texts.join('|').toStdString();
}

}  // namespace

// The Z610 settings dialog headless against simulated Z610s on a private
// loopback: loading, the per-station checks and where they stop, the safe
// setup-password and address rules, what Apply sends, the profile push, and
// the update of the other stations' records after a rename.
#include "console/settings/z610_settings.h"
#include "clientlib/keld_cipher.h"
#include "clientlib/qt/device_directory.h"
#include "clientlib/qt/keld_mask_seeds.h"
#include "clientlib/qt/profile_list.h"
#include "console/core/hv_custom_event.h"
#include "console/profiles/list_view_profiles.h"
#include "console/settings/settings_apply_checks.h"
#include "console/settings_blocks/z610_settings_block.h"
#include "sender_test_support.h"
#include "temp_dir.h"
#include "visible_texts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

namespace {

using namespace sender_test;

// These indexes hold for the seven tabs of device mode. Profile mode takes out the Network tab,
// and Password then moves from 5 to 4, so the constants must not be used there.
constexpr int kLoginPage = 3;
constexpr int kNetworkPage = 4;
constexpr int kPasswordPage = 5;
constexpr int kUpdatePage = 6;

// A Z610 block as a device may keep it: station 1 logs on automatically,
// the manual options are on, DHCP with a mask and one DNS server.
Bytes WellFormedBlock() {
    Bytes block(kZ610SettingsBlockSize, 0);
    SettingsForm form;
    form.stations.resize(kZ610Stations);
    form.connection.auto_discovered = true;
    form.connection.manual_address = true;
    // The values are user, password, automatic log-on, kiosk mode, domain, program and folder.
    // Station 1 logs on automatically, station 3 runs a kiosk program, and station 2 keeps its
    // defaults, so the tests have one station of each sort.
    form.stations[0] = {"ann", "secret", true, false, "HALL", "", ""};
    form.stations[2] = {"", "", false, true, "", "kiosk", "/opt/kiosk"};
    form.device_name = "Hall";
    form.sleep_minutes = 10;
    form.update_method = UpdateMethod::kSubNet;
    write_z610_settings(block, form);
    // The network words are written separately, after the form's values. inet_addr supplies them
    // in network byte order, the same form in which the tests compare them later.
    write_network_words(block, z610_layout(), {true, 0, inet_addr("255.255.255.0"), 0, inet_addr("10.0.0.53"), 0});
    return block;
}

// Numbers count from 0 and select the loopback address. All devices start with the same settings
// block, which the test of the identical profile depends on.
devsim::SimDevice Z610(unsigned number) {
    devsim::SimDevice device = devsim::sim_z610(inet_addr(DeviceIp(number).c_str()), number + 1);
    device.ext_block = WellFormedBlock();
    return device;
}

// The station records of the discovery, as the console's lists see them.
class Directory : public IDeviceDirectory {
public:
    // The directory owns one reference to each of its records and gives it back here. A test must
    // therefore call AddRef before it puts a record into the list.
    ~Directory() { release_dev_list(records); }
    void GetDevices(QList<KeldDev*>& devices) override {
        for (KeldDev* record : records) {
            // Each pointer handed out carries a reference of its own for the receiver, so the
            // directory's own share is not used up by a lookup.
            record->AddRef();
            devices << record;
        }
    }
    QList<KeldDev*> records;
};

class Z610DialogTest : public SenderHost {
protected:
    // Has to run before Station, Open and SettingsSent, which use the simulator and the recording
    // parent made here.
    void Start(std::vector<devsim::SimDevice> devices) {
        devsim::SimulatorConfig config;
        config.devices = std::move(devices);
        config.seeds = keld_mask_seeds();
        simulator = std::make_unique<devsim::DeviceSimulator>(config);
        parent = std::make_unique<EventRecorder>();
    }
    // Station `head` (1-3) of simulated device `number`.
    RecordPtr Station(unsigned number, std::uint32_t head) {
        // The record is built from the reply the device itself would give for that station,
        // without any traffic. The stations of one device share its address and differ in the
        // station number; the origin set below is what ties the record to that address.
        const devsim::SimDevice device = simulator->device(number);
        const KeldDatagram reply = devsim::sim_info_reply(device, head, 1, std::nullopt);
        RecordPtr record(
            new KeldDev(std::span<const std::uint8_t, kKeldInfoReplySize>(reply.data(), kKeldInfoReplySize), nullptr));
        record->SetOrigin({.device = DeviceAddress(number)});
        return record;
    }
    // With a page the dialog opens in profile mode, without one in device mode. The dialog is
    // returned even if loading failed, so a test that needs its contents must look at loaded
    // first.
    std::unique_ptr<Z610Settings> Open(KeldDev* record, ListViewProfiles* page = nullptr) {
        auto dialog = std::make_unique<Z610Settings>(parent.get());
        loaded = dialog->LoadSettings(record, page);
        return dialog;
    }
    std::size_t SettingsSent() const {
        std::size_t count = 0;
        // The comparison adds 0 or 1. The count covers everything heard since Start, across all
        // dialogs a test has opened.
        for (const Heard& h : HeardBy(*simulator)) count += h.type() == kKeldTypeSetExtBlock;
        return count;
    }
    QStringList Warnings() const { return prompt.Warnings(); }

    ScriptedPrompt prompt;
    std::unique_ptr<devsim::DeviceSimulator> simulator;
    std::unique_ptr<EventRecorder> parent;
    // Holds the result of the latest Open; a second Open overwrites it.
    bool loaded = false;
};

TEST_F(Z610DialogTest, LoadsEveryStationAndShowsDeviceTextsPlain) {
    devsim::SimDevice device = Z610(0);
    // The name contains markup on purpose. If it were taken as rich text, the tags would vanish
    // and the administrator would see something other than what the device reports.
    device.name = "<b>Hall</b>";
    Start({device});
    RecordPtr record = Station(0, 1);
    auto dialog = Open(record.get());
    ASSERT_TRUE(loaded);
    Ui_Z610Settings& ui = dialog->ui;
    EXPECT_EQ(ui.lineEditDeviceName->text(), "<b>Hall</b>");
    EXPECT_EQ(ui.labelDeviceIDValue->text(), "Z610");
    // A QLabel guesses the format of its text by default and would render tags found in it. These
    // labels show strings from the device, so their format has to be fixed to plain.
    for (QLabel* value : {ui.labelDeviceIDValue, ui.labelSerialNumberValue, ui.labelMACAddressValue,
                          ui.labelIpAddressValue, ui.labelSchemaIDValue})
        EXPECT_EQ(value->textFormat(), Qt::PlainText) << value->objectName().toStdString();
    EXPECT_TRUE(ui.checkBoxEnableAutoLogin_1->isChecked());
    EXPECT_EQ(ui.lineEditUser_1->text(), "ann");
    EXPECT_EQ(ui.lineEditDomain_1->text(), "HALL");
    EXPECT_TRUE(ui.lineEditUser_1->isEnabled());
    EXPECT_FALSE(ui.lineEditUser_2->isEnabled()) << "station 2 logs on by hand";
    EXPECT_TRUE(ui.lineEditProgram_3->isEnabled());
    EXPECT_EQ(ui.lineEditFolder_3->text(), "/opt/kiosk");
    // Browse follows the kiosk box and not the automatic log-on: station 1 logs on automatically
    // but has no kiosk mode, so its button stays disabled.
    EXPECT_FALSE(ui.pushButtonBrowse_1->isEnabled());
    EXPECT_EQ(ui.comboBoxSleepIfIdle->currentData().toInt(), 10);
    EXPECT_TRUE(ui.radioButtonDHCP->isChecked());
    EXPECT_EQ(ui.lineEditNetmask->text(), "255.255.255.0");
    EXPECT_GT(ui.comboBoxResolution->count(), 0);
    // Apply becomes available with the first change. Loading fills many fields and must not count
    // as one.
    EXPECT_FALSE(ui.pushButtonApply->isEnabled());
    EXPECT_EQ(ui.tabWidget->count(), 7);

    // A station's box drives only its own column.
    ui.checkBoxEnableAutoLogin_2->click();
    EXPECT_TRUE(ui.lineEditPassword_2->isEnabled());
    // Station 3 must not react to the box of station 2. Wrongly paired widgets in the form would
    // show here.
    EXPECT_FALSE(ui.lineEditPassword_3->isEnabled());
    EXPECT_TRUE(ui.pushButtonApply->isEnabled());
}

TEST_F(Z610DialogTest, ADeviceThatDoesNotAnswerTheSettingsRequestGivesNoDialog) {
    devsim::SimDevice device = Z610(0);
    // The device still answers other requests; silence for the settings alone must be enough to
    // make loading fail with one box.
    device.faults[kKeldTypeGetExtBlock].silent = true;
    Start({device});
    RecordPtr record = Station(0, 1);
    auto dialog = Open(record.get());
    EXPECT_FALSE(loaded);
    ASSERT_EQ(prompt.boxes.size(), 1u);
    EXPECT_EQ(prompt.boxes[0].kind, BoxKind::kCritical);
    EXPECT_EQ(prompt.boxes[0].text, "Failed to get device settings.");
}

TEST_F(Z610DialogTest, AStationsAutomaticLogOnStopsApplyOnItsOwnField) {
    struct Case {
        const char* what;
        int station;       // 0-2
        const char* user;  // of that station
        const char* password;
        const char* field;  // that keeps the focus
    };
    const Case cases[] = {
        {"station 2 without a user", 1, "", "pw", "lineEditUser_2"},
        {"station 2 without a password", 1, "bob", "", "lineEditPassword_2"},
        {"station 3 with a forbidden character", 2, "a/b", "pw", "lineEditUser_3"},
    };
    // One device and one record serve all cases, and each case opens a new dialog from them. That
    // works because a refused Apply leaves nothing behind in the record.
    Start({Z610(0)});
    RecordPtr record = Station(0, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompt.boxes.clear();
        auto dialog = Open(record.get());
        ASSERT_TRUE(loaded);
        const Z610StationWidgets s = Z610StationsOf(dialog->ui)[c.station];
        // Stations 2 and 3 start without automatic log-on, so this click switches it on. User and
        // password are required only in that state.
        s.autoLogin->click();
        s.user->setText(c.user);
        s.password->setText(c.password);
        // Leaving the login page first makes the check below meaningful: Apply itself has to bring
        // the page back.
        dialog->ui.tabWidget->setCurrentIndex(0);
        dialog->OnApply();
        EXPECT_EQ(dialog->ui.tabWidget->currentIndex(), kLoginPage);
        EXPECT_EQ(dialog->focusWidget()->objectName(), c.field);
        EXPECT_EQ(Warnings().size(), 1);
        // A result of 0 together with the warning shows that Apply stopped early and did not
        // accept the dialog.
        EXPECT_EQ(dialog->result(), 0) << "the dialog stays open";
    }
    EXPECT_EQ(SettingsSent(), 0u);
}

TEST_F(Z610DialogTest, ASetupPasswordTheDeviceCannotKeepIsRefusedOnThePasswordPage) {
    struct Case {
        QString typed;
        QString confirmed;
        QString warning;
        const char* field;
    };
    // Each case passes the checks named before it and fails the next. The text with a non-ASCII
    // letter is confirmed correctly, so a mismatch cannot be the cause. A period or blank is
    // refused because the stored field ends at the first of them: pass.word would be kept as pass.
    // The last pair differs only in the case of one letter.
    const Case cases[] = {
        {"", "", "Please, enter device password.", "lineEditNewPassword"},
        {QString::fromUtf8("caf\u00e9"), QString::fromUtf8("caf\u00e9"), "Password must contain only ASCII characters.",
         "lineEditNewPassword"},
        {"pass.word", "pass.word", setup_password_refused_text(), "lineEditNewPassword"},
        {"pass word", "pass word", setup_password_refused_text(), "lineEditNewPassword"},
        {"secret", "secreT", "Password mismatch. Please, try again.", "lineEditConfirmPassword"},
    };
    Start({Z610(0)});
    RecordPtr record = Station(0, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        prompt.boxes.clear();
        auto dialog = Open(record.get());
        // The password fields are checked only when a password is required, so the choice is made
        // before typing.
        dialog->ui.radioButtonRequirePassword->click();
        dialog->ui.lineEditNewPassword->setText(c.typed);
        dialog->ui.lineEditConfirmPassword->setText(c.confirmed);
        dialog->OnApply();
        EXPECT_EQ(Warnings(), QStringList{c.warning});
        EXPECT_EQ(dialog->ui.tabWidget->currentIndex(), kPasswordPage);
        EXPECT_EQ(dialog->focusWidget()->objectName(), c.field);
    }
    EXPECT_EQ(SettingsSent(), 0u);
}

TEST_F(Z610DialogTest, AddressFieldsAreReadAsDecimalAndAnEmptyOneIsRefusedEvenWithDhcp) {
    struct Case {
        const char* field;
        QString text;
        QString warning;  // empty: accepted, and the device is sent the word
    };
    const Case cases[] = {
        {"lineEditDNS1", "", "Wrong preffered DNS server IP address."},
        {"lineEditDNS2", "", "Wrong alternate DNS server IP address."},
        {"lineEditIpAddress", "255.255.255.255", "Wrong device IP address."},
        {"lineEditNetmask", "255.255.255.255", ""},
        {"lineEditDNS2", "10.0.0.010", ""},
    };
    Start({Z610(0)});
    RecordPtr record = Station(0, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.text.toStdString());
        prompt.boxes.clear();
        auto dialog = Open(record.get());
        // The wrong entries are refused although the device takes its address from DHCP; this
        // makes sure that the case is really being tested.
        ASSERT_TRUE(dialog->ui.radioButtonDHCP->isChecked());
        auto* field = dialog->findChild<QLineEdit*>(c.field);
        field->setText(c.text);
        // setText does not send the signal QLineEdit gives for typing, so the edit is reported to
        // the dialog by hand.
        dialog->OnSomethingEdited(c.text);
        dialog->OnApply();
        if (c.warning.isEmpty()) {
            EXPECT_TRUE(Warnings().isEmpty()) << Warnings().join('|').toStdString();
            continue;
        }
        EXPECT_EQ(Warnings(), QStringList{c.warning});
        // With DHCP the fields are disabled and cannot take the focus.
        EXPECT_EQ(dialog->ui.tabWidget->currentIndex(), kNetworkPage);
    }
    // The device is read once after all cases. Only accepted cases reach it, and the last of them
    // wrote the second DNS server.
    const Bytes kept = *simulator->device(0).ext_block;
    EXPECT_EQ(read_settings_word(kept, z610_layout().tail_shift + 1912), inet_addr("10.0.0.10"))
        << "a leading zero is decimal";
}

TEST_F(Z610DialogTest, AnEditUndoneBeforeApplySendsNothing) {
    Start({Z610(0)});
    RecordPtr record = Station(0, 1);
    {
        // A first real change, so that the device keeps the block as the
        // dialog writes it.
        auto dialog = Open(record.get());
        // The entry is found by its value of 30 minutes, so the test does not depend on its
        // position in the list.
        dialog->ui.comboBoxSleepIfIdle->setCurrentIndex(dialog->ui.comboBoxSleepIfIdle->findData(30));
        prompt.answers = {QMessageBox::No};  // no restart
        dialog->OnApply();
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
    }
    ASSERT_EQ(SettingsSent(), 1u);
    EXPECT_EQ(read_settings_word(*simulator->device(0).ext_block, z610_layout().tail_shift + 1608), 30u);

    auto dialog = Open(record.get());
    // The cursor goes to the end first, so that Backspace removes the x just typed and leaves ann
    // intact.
    QTest::keyClick(dialog->ui.lineEditUser_1, Qt::Key_End);
    QTest::keyClicks(dialog->ui.lineEditUser_1, "x");
    QTest::keyClick(dialog->ui.lineEditUser_1, Qt::Key_Backspace);
    // The dialog remembers that something was edited and not whether the text differs in the end.
    // It is the comparison of blocks during Apply that finds them equal and saves the request.
    EXPECT_TRUE(dialog->IsChanged());
    dialog->OnApply();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(SettingsSent(), 1u) << "the same block is not sent again";
}

TEST_F(Z610DialogTest, ProfileModeShowsThePasswordPageOfTheFieldAndStoresNothingOnARefusal) {
    Start({Z610(0)});
    RecordPtr profile = Station(0, 1);
    // Everything the profile needs is fetched from the device before the requests are counted.
    // From then on any further request would show as a difference.
    ASSERT_TRUE(profile->FetchProfiles());
    ASSERT_TRUE(profile->FetchExtendedConfig());
    TempDir folder;
    ListViewProfiles page(QString::fromStdString(folder.File("Profiles.xml")));
    const auto heard_before = HeardBy(*simulator).size();
    auto dialog = Open(profile.get(), &page);
    ASSERT_TRUE(loaded);
    // A profile has no network page, as address settings belong to a single device. The indexes of
    // the pages behind it shift down by one.
    EXPECT_EQ(dialog->ui.tabWidget->count(), 6);
    EXPECT_EQ(dialog->ui.tabWidget->indexOf(dialog->ui.tabNetwork), -1);
    EXPECT_EQ(dialog->ui.labelDeviceName->text(), "Profile name:");

    dialog->ui.radioButtonRequirePassword->click();
    dialog->ui.lineEditNewPassword->setText(QString::fromUtf8("\u00e9t\u00e9"));
    dialog->ui.lineEditConfirmPassword->setText(QString::fromUtf8("\u00e9t\u00e9"));
    dialog->ui.lineEditDeviceName->setText("Renamed");
    dialog->OnApply();
    EXPECT_EQ(Warnings(), QStringList{"Password must contain only ASCII characters."});
    EXPECT_EQ(dialog->ui.tabWidget->currentWidget(), dialog->ui.tabPassword);
    EXPECT_EQ(dialog->ui.tabWidget->currentIndex(), 4);
    // The new name was valid by itself, but the password was refused. The record must keep the old
    // name, which requires all checks to pass before the first value is stored.
    EXPECT_EQ(profile->GetName(), simulator->device(0).name.c_str());

    // A good password: the record takes the edit, and no device hears of it.
    prompt.boxes.clear();
    dialog->ui.lineEditNewPassword->setText("ok");
    dialog->ui.lineEditConfirmPassword->setText("ok");
    dialog->OnApply();
    EXPECT_TRUE(Warnings().isEmpty());
    EXPECT_EQ(profile->GetName(), "Renamed");
    // The password is read back from the record's block, so the value must have reached the stored
    // settings and not just the dialog.
    EXPECT_EQ(read_z610_settings(profile->GetZ610Block()).setup_password, "ok");
    EXPECT_EQ(HeardBy(*simulator).size(), heard_before);
}

TEST_F(Z610DialogTest, APushOfAnEqualSleepValueAsksAndNoSendsNothing) {
    Start({Z610(0), Z610(1)});
    RecordPtr device = Station(0, 1);
    RecordPtr profile = Station(1, 1);
    // The profile's block has to be present for the comparison. Both devices were given the same
    // block, with a sleep value of 10 minutes, so the chosen part 4 is equal on both sides.
    ASSERT_TRUE(profile->FetchExtendedConfig());
    auto dialog = Open(device.get());
    ASSERT_TRUE(loaded);
    prompt.answers = {QMessageBox::No};
    dialog->ApplyProfile(profile.get(), {4});
    ASSERT_EQ(prompt.boxes.size(), 1u);
    EXPECT_EQ(prompt.boxes[0].kind, BoxKind::kQuestion);
    EXPECT_EQ(prompt.boxes[0].text, kIdenticalProfileText);
    EXPECT_EQ(SettingsSent(), 0u);
    // Answering No must also hold back the restart, not only the settings.
    EXPECT_EQ(simulator->device(0).resets, 0u);
}

TEST_F(Z610DialogTest, ARenameReachesTheDevicesOtherStationsButNoOtherDevice) {
    Start({Z610(0), Z610(1)});
    Directory directory;
    std::array<RecordPtr, 3> heads{Station(0, 1), Station(0, 2), Station(0, 3)};
    RecordPtr stranger = Station(1, 2);
    for (const RecordPtr& head : heads) {
        // This extra reference belongs to the directory, which releases it in its destructor.
        // RecordPtr gives back its own, so without this call the record would be released once too
        // often.
        head->AddRef();
        directory.records << head.get();
        head->SetDirectory(&directory);
    }
    // The second device is in the same directory but must keep its name. The update has to match
    // records by device, for it meets all four of them there.
    stranger->AddRef();
    directory.records << stranger.get();
    const QString stranger_name = stranger->GetName();

    auto dialog = Open(heads[0].get());
    ASSERT_TRUE(loaded);
    dialog->ui.lineEditDeviceName->setText("Reception");
    dialog->OnSomethingEdited("Reception");
    prompt.answers = {QMessageBox::No};
    dialog->OnApply();
    ASSERT_EQ(SettingsSent(), 1u);
    for (const RecordPtr& head : heads) EXPECT_EQ(head->GetName(), "Reception");
    EXPECT_EQ(stranger->GetName(), stranger_name);
    // The list is told once, by a posted event; it redraws the device's
    // station rows itself.
    const auto told = [&] {
        return std::count(parent->types.begin(), parent->types.end(), CommandEventType(ConsoleCommand::kDeviceChanged));
    };
    // The event must wait in the queue: nothing has been delivered yet when Apply returns.
    // sendPostedEvents then delivers it, and exactly one must arrive although three records were
    // renamed.
    EXPECT_EQ(told(), 0) << "sent at once instead of posted";
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(told(), 1) << testing::PrintToString(parent->types);
    // The directory is a local of this test. The records are detached from it so that none still
    // refers to it while it is being destroyed.
    for (const RecordPtr& head : heads) head->SetDirectory(nullptr);
}

TEST_F(Z610DialogTest, AnEncipheredBlockTravelsAs4284BytesWithEveryStationOnTheSameConnection) {
    devsim::SimDevice device = Z610(0);
    device.flags = kKeldFlagEnciphered;
    Start({device});
    RecordPtr record = Station(0, 1);
    auto dialog = Open(record.get());
    ASSERT_TRUE(loaded);
    dialog->ui.checkBoxGroupList->click();
    // The second station's field is disabled, but its text is still taken into the block. The
    // check at offset 1508 below depends on that.
    dialog->ui.lineEditUser_2->setText("second");
    prompt.answers = {QMessageBox::No};
    dialog->OnApply();

    // Points into heard, which is why that list is kept in a local. If several such requests were
    // heard, the last would be taken.
    const Heard* sent = nullptr;
    const auto heard = HeardBy(*simulator);
    for (const Heard& h : heard)
        if (h.type() == kKeldTypeSetExtBlock) sent = &h;
    ASSERT_NE(sent, nullptr);
    ASSERT_EQ(sent->bytes.size(), 4284u);
    EXPECT_EQ(U32(sent->bytes, 36), 1u);
    // The device deciphered what it kept; the wire differs in 530 units.
    const Bytes kept = *simulator->device(0).ext_block;
    std::size_t differing = 0;
    // The block is 4284 - 40 = 4244 bytes long, which makes 530 units of 8 bytes and a rest of 4.
    // Every unit on the wire must differ from the plain block, so the count has to reach 530
    // exactly.
    for (std::size_t unit = 0; unit < 530; ++unit)
        differing +=
            !std::equal(kept.begin() + unit * 8, kept.begin() + unit * 8 + 8, sent->bytes.begin() + 40 + unit * 8);
    EXPECT_EQ(differing, 530u);
    EXPECT_TRUE(std::equal(kept.end() - 4, kept.end(), sent->bytes.end() - 4)) << "the last 4 bytes stay plain";
    // The block opens with three connection records of equal size, one per station. The dialog has
    // one set of connection options, so the second and third record must be copies of the first.
    for (std::size_t record_at : {kConnectionRecordSize, 2 * kConnectionRecordSize})
        EXPECT_TRUE(std::equal(kept.begin(), kept.begin() + kConnectionRecordSize, kept.begin() + record_at));
    EXPECT_EQ(read_settings_text(kept, 1508), "second");
    EXPECT_TRUE(read_z610_settings(kept).connection.group_list);
}

TEST_F(Z610DialogTest, EachPageOfTheLoadedDialogGrabsAtTheFixedSizeWithItsTexts) {
    devsim::SimDevice device = Z610(0);
    // The server names give the page of server groups something to show.
    device.server_names = {"ts1", "ts2"};
    Start({device});
    RecordPtr record = Station(0, 1);
    auto dialog = Open(record.get());
    ASSERT_TRUE(loaded);
    // The form was laid out for a desktop's usual 9-point font; the
    // offscreen platform's own default is 12 points.
    QFont font = dialog->font();
    font.setPointSize(9);
    dialog->setFont(font);
    dialog->show();
    // The order must be that of the tabs, since the loop uses one index for both. The texts
    // include loaded values such as ann and /opt/kiosk, so a page showing bare captions would not
    // pass.
    const std::pair<const char*, QStringList> pages[] = {
        {"z610_settings_information", {"Device name:", "Device Information", "Z610"}},
        {"z610_settings_connections", {"Autoconnect to:", "Manual connection options"}},
        {"z610_settings_server_groups", {"Refresh server list", "Add group...", "Discovered by terminal"}},
        {"z610_settings_login",
         {"Video Resolution", "Automatic login settings", "Enable autologin", "Enable kiosk mode", "Station 1",
          "Station 2", "Station 3", "ann", "/opt/kiosk"}},
        {"z610_settings_network", {"Network configuration", "Preffered DNS server:", "255.255.255.0"}},
        {"z610_settings_password", {"No password for Setup", "New password"}},
        {"z610_settings_update", {"Automatic update", "FTP server credentials"}},
    };
    // Seven tabs are required before the loop, which takes both the page and its table row by
    // index.
    ASSERT_EQ(dialog->ui.tabWidget->count(), 7);
    for (int index = 0; index < 7; ++index) {
        const auto& [file, key_texts] = pages[index];
        SCOPED_TRACE(file);
        dialog->ui.tabWidget->setCurrentIndex(index);
        const QImage image = GrabToPng(*dialog, file);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(555, 395));
        // A page that was not painted would have hardly any colours, so more than four are
        // required.
        EXPECT_GT(ColourCount(image, image.rect()), 4);
        // The function passed here contributes what users have in fields: the text of line edits,
        // the current combo entry and the top rows of trees. Rows below the top level are not
        // collected.
        const QStringList visible = VisibleTexts(*dialog, [](const QWidget& widget) {
            QStringList more;
            if (const auto* edit = qobject_cast<const QLineEdit*>(&widget)) more << edit->text();
            if (const auto* combo = qobject_cast<const QComboBox*>(&widget)) more << combo->currentText();
            if (const auto* tree = qobject_cast<const QTreeWidget*>(&widget))
                for (int row = 0; row < tree->topLevelItemCount(); ++row) more << tree->topLevelItem(row)->text(0);
            return more;
        });
        // contains looks for a whole entry and not for part of one, so each expected text must
        // match a visible text completely.
        for (const QString& text : key_texts) EXPECT_TRUE(visible.contains(text)) << text.toStdString();
    }
}

TEST(Z610SetupPasswordField, KeepsTheCharactersBeforeTheFirstBlankOrPeriodPaddedWithPeriods) {
    // The field is always 16 characters. ab.cd stops at the period and becomes ab with 14 periods;
    // a blank has the same effect. An empty password gives 16 periods, and the 19 characters of
    // the last case are cut to 16, which leaves no padding.
    const std::pair<QString, std::string> cases[] = {
        {"", "................"},
        {"abc", "abc............."},
        {"ab.cd", "ab.............."},
        {"ab cd", "ab.............."},
        {"0123456789abcdefXYZ", "0123456789abcdef"},
    };
    for (const auto& [password, field] : cases) {
        const auto padded = Z610Settings::PadSetupPassword(password);
        // The string is built from the range, because the field is filled to its last character
        // and has no terminating NUL of its own.
        EXPECT_EQ(std::string(padded.begin(), padded.end()), field) << password.toStdString();
    }
}

}  // namespace

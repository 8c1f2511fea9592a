// The P610 settings dialog on the offscreen platform: a device simulated on
// a private loopback in device mode, a stored profile on a private
// Profiles.xml in profile mode. Loading, the enable rules, the checks of
// Apply in their order with the page and field they point at, and what
// reaches the device, the record and the profile file.
#include "console/settings/p610_settings.h"
#include "byteorder/little_endian.h"
#include "clientlib/keld_records.h"
#include "clientlib/qt/keld_mask_seeds.h"
#include "clientlib/qt/locator.h"
#include "clientlib/qt/profile_text.h"
#include "console/core/hv_custom_event.h"
#include "console/devices/p_series_device_list_view.h"
#include "console/profiles/list_view_profiles.h"
#include "console/settings/settings_apply_checks.h"
#include "keld_dialogs_fixture.h"
#include "sender_test_support.h"
#include "temp_dir.h"
#include "visible_texts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QValidator>

#include <functional>

namespace {

using namespace sender_test;

// The sleep test compares this text whole with the last box shown, so the line breaks and the
// blank line between the parts count as much as the words.
const QString kRestartQuestion =
    "New settings were saved successfully!\nPlease restart client device for changes to take effect.\n\n"
    "Do you want to restart the device now?";

// Byte offsets into the settings block, shared by the builder and by the tests that read a block
// back. The settings-word helpers work on four bytes, so the sleep setting covers bytes 1608 to
// 1611.
constexpr std::size_t kSleepAt = 1608;
constexpr std::size_t kAddressModeAt = 1892;
constexpr std::size_t kAutoDiscoveredAt = 132;
constexpr std::size_t kPasswordRequiredAt = 1600;
constexpr std::size_t kSetupPasswordAt = 1472;

// A P610 block as a device keeps it: one manual option, ten minutes of
// sleep, DHCP as the device's information says, reserved bytes patterned.
Bytes DeviceBlock(std::size_t size) {
    // Starting from zeros means that each setting not written below reads as 0 or as empty text,
    // whichever block size is asked for.
    Bytes block(size, 0);
    // The 0x5A runs make bytes without a setting visible: the sleep test compares the device's
    // block byte by byte, so an Apply that zeroed them would fail there. A run that would pass the
    // end is skipped, which lets one builder serve both block sizes; the run at 2068 needs a block
    // of at least 2076 bytes.
    for (std::size_t at : {144u, 1916u, 2068u})
        if (at + 8 <= size) std::fill_n(block.begin() + static_cast<std::ptrdiff_t>(at), 8, 0x5A);
    // The "no manual option" refusal unticks only this choice. A second manual option set here
    // would keep one box ticked, and the warning would not come.
    write_settings_word(block, kAutoDiscoveredAt, 1);
    write_settings_text(block, 276, "ann");
    // Ten minutes is the dialog's item 4. Tests that need a real change pick another value, such
    // as 30, 45, 60 or item 0 for one minute; picking 10 again would leave the block as it was.
    write_settings_word(block, kSleepAt, 10);
    write_settings_word(block, kAddressModeAt, 1);
    // This is the name inside the block. StartDevice gives the simulated device the same name, and
    // the double-click test reads "Front desk 2" back from this offset after the edit.
    write_settings_text(block, 1088, "Front desk");
    return block;
}

// Pads a block with zeros to the full area, because the record takes a span of exactly
// kP610BlockSize bytes whatever the version. The block must not be longer than that, or the copy
// would run past the end of the area.
Bytes Area(const Bytes& block) {
    Bytes area(kP610BlockSize, 0);
    std::copy(block.begin(), block.end(), area.begin());
    return area;
}

// Keeps each message type once, at the place where it was first heard: types A, B, A, C give A, B,
// C. Tests of the request order therefore don't depend on how often a request was repeated.
std::vector<std::uint16_t> FirstSeenTypes(const std::vector<Heard>& heard) {
    std::vector<std::uint16_t> types;
    for (const Heard& h : heard)
        if (std::find(types.begin(), types.end(), h.type()) == types.end()) types.push_back(h.type());
    return types;
}

// Counts repeats as well, unlike FirstSeenTypes, so an expected count of 1 also shows that the
// message was not sent a second time.
std::size_t CountOfType(const std::vector<Heard>& heard, std::uint16_t type) {
    return static_cast<std::size_t>(
        std::count_if(heard.begin(), heard.end(), [&](const Heard& h) { return h.type() == type; }));
}

// Lists the tabs now in the widget, in their order. A page taken out of the tab widget is missing
// here even though its widget still exists.
QStringList TabTexts(const QTabWidget& tabs) {
    QStringList texts;
    for (int i = 0; i < tabs.count(); ++i) texts << tabs.tabText(i);
    return texts;
}

// StartDevice and StartProfile each replace the dialog and the record, so a test may call them
// repeatedly in a loop. Tests then edit the form through the public `ui`, apply, and compare the
// record, the simulated device and the profile file with copies taken before.
class P610SettingsTest : public SenderHost {
protected:
    // Only the path is set here; the file appears once StartProfile saves. The recorder is made
    // once per test and serves as parent to each device-mode dialog, so it has to outlive them.
    void SetUp() override {
        SenderHost::SetUp();
        parent_ = std::make_unique<EventRecorder>();
        profiles_file_ = QString::fromStdString(dir_.File("Profiles.xml"));
    }

    // One enciphering P610 of firmware 1.3 whose record holds `version`,
    // and the dialog loaded for it in device mode under `parent_`.
    void StartDevice(std::uint32_t version, std::map<std::uint16_t, devsim::SimFault> faults = {},
                     bool expect_loaded = true, std::function<void(Bytes&)> patch = nullptr) {
        // The dialog goes before the record it was loaded with, which is replaced further down.
        dialog_.reset();
        simulator_.reset();  // its addresses are bound again below
        devsim::SimDevice device = Device(0);
        device.build_number = 10300;
        device.name = "Front desk";
        device.flags = kKeldFlagEnciphered;
        // Faults are keyed by message type. A type marked silent gets no answer, which is how the
        // tests make one chosen request fail while the others work.
        device.faults = std::move(faults);
        device.block_form1 = DeviceBlock(kP610BlockV1Size);
        // An empty second form stands for a device that knows only version 1. Wrapping the block
        // in std::optional gives both arms of the conditional a common type with std::nullopt.
        device.block_form2 = version >= 2 ? std::optional(DeviceBlock(kP610BlockV2Size)) : std::nullopt;
        // Both forms get the same patch, so it shows whichever form the dialog fetches. It has to
        // run before the configuration below copies the device, since later changes to `device`
        // would not reach the simulator.
        if (patch) {
            patch(*device.block_form1);
            if (device.block_form2) patch(*device.block_form2);
        }
        devsim::SimulatorConfig config;
        config.devices = {device};
        config.seeds = keld_mask_seeds();
        simulator_ = std::make_unique<devsim::DeviceSimulator>(config);
        // The record is built from the same description as the simulated device, patch included,
        // so the two agree before the dialog loads anything.
        record_ = RecordOf(device, 0);
        dialog_ = std::make_unique<P610Settings>(parent_.get());
        // Passing no profiles page selects device mode. A fatal failure here ends this helper
        // only; the calling test carries on with its next statement.
        ASSERT_EQ(dialog_->LoadSettings(record_.get(), nullptr), expect_loaded);
    }

    // A stored profile of a P610 with a block of `version`, and the dialog
    // loaded for it on a Profiles page over a private file.
    void StartProfile(std::uint32_t version, const QString& name = "Lobby") {
        // The page is the dialog's Qt parent and would delete it as a child. Dropping the dialog
        // first keeps dialog_ from holding a pointer to a widget already deleted when page_ is
        // replaced.
        dialog_.reset();
        page_ = std::make_unique<ListViewProfiles>(profiles_file_);
        // The second profile is there for the rename test to collide with. The caller's name must
        // differ from "Kiosk", or both stored profiles would share one name and FindProfile could
        // not tell them apart.
        for (const QString& stored : {name, QStringLiteral("Kiosk")}) {
            devsim::SimDevice device = devsim::sim_p610(inet_addr("127.0.0.9"), 9);
            // The dialog shows this build number as firmware 1.3.0, the version that the firmware
            // test compares its cases with.
            device.build_number = 10300;
            device.name = stored.toStdString();
            RecordPtr profile = RecordOf(device, 7);
            // The padded copy needs a name of its own because the span in the next call only
            // points into it. Its length equals the span's fixed extent, which the span
            // constructor requires.
            const Bytes area = Area(DeviceBlock(p610_block_size(version)));
            profile->SetP610Block(std::span<const std::uint8_t, kP610BlockSize>(area.data(), area.size()), version);
            KeldProfile connection;
            // The record gets one default connection profile. Tests read it back with
            // GetProfile(0), change its mode list, or check that a declined Apply left it alone.
            connection.SetDefaults(0);
            profile->SetProfile(connection);
            page_->AddProfile(profile.get());
        }
        ASSERT_TRUE(page_->SaveProfiles());
        // The tests need the page's own object, not an equal one: the rename test compares its
        // address. The pointer from FindProfile is borrowed, so AddRef supplies the reference that
        // record_ gives back when it is reset or destroyed.
        record_.reset(page_->FindProfile(name));
        record_->AddRef();
        dialog_ = std::make_unique<P610Settings>(page_.get());
        // Passing the page is what selects profile mode; the same record with a null page would be
        // treated as a device.
        ASSERT_TRUE(dialog_->LoadSettings(record_.get(), page_.get()));
    }

    // The record hands out the full area together with the version. Cutting it to that version's
    // size drops the padding, so the result can be compared directly with a block held by the
    // simulated device.
    Bytes RecordBlock() const {
        std::uint32_t version = 0;
        const auto area = record_->GetP610Block(version);
        return Bytes(area.begin(), area.begin() + static_cast<std::ptrdiff_t>(p610_block_size(version)));
    }

    // A missing file reads as empty. In device mode, where no profile file is written, the before
    // and after copies are then both empty and still compare equal.
    QByteArray ProfilesFile() const {
        QFile file(profiles_file_);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Members are destroyed from the last to the first, so the order matters: the dialog goes
    // before the record, the page and the recorder that may be its parent, and the temporary
    // folder goes after all that may use the file in it.
    TempDir dir_;
    QString profiles_file_;
    // Stands in for the user: it collects each message box in `boxes` and replies from `answers`
    // and `texts`. Tests that count boxes across several rounds clear the list first.
    ScriptedPrompt prompt_;
    std::unique_ptr<EventRecorder> parent_;
    std::unique_ptr<devsim::DeviceSimulator> simulator_;
    std::unique_ptr<ListViewProfiles> page_;
    RecordPtr record_;
    std::unique_ptr<P610Settings> dialog_;
};

TEST_F(P610SettingsTest, ConstructionSetsTheSleepItemsLimitsAndAddressValidator) {
    P610Settings dialog(nullptr);
    // With no record nothing is loaded, so the items, limits and validators checked below don't
    // come from a device or a profile.
    EXPECT_FALSE(dialog.LoadSettings(nullptr, nullptr));
    // Each item carries its minutes as item data, with 0 for "Never". Tests and code can thus find
    // an item by value: findData(30) gives row 6 whatever the label says.
    const std::pair<const char*, int> sleep[] = {{"1 minute", 1},    {"2 minutes", 2},     {"3 minutes", 3},
                                                 {"5 minutes", 5},   {"10 minutes", 10},   {"20 minutes", 20},
                                                 {"30 minutes", 30}, {"45 minutes", 45},   {"60 minutes", 60},
                                                 {"90 minutes", 90}, {"120 minutes", 120}, {"Never", 0}};
    // This has to be fatal: the loop runs to the combo box's count and uses it to index the table
    // above.
    ASSERT_EQ(dialog.ui.comboBoxSleepIfIdle->count(), static_cast<int>(std::size(sleep)));
    for (int i = 0; i < dialog.ui.comboBoxSleepIfIdle->count(); ++i) {
        EXPECT_EQ(dialog.ui.comboBoxSleepIfIdle->itemText(i), sleep[i].first);
        EXPECT_EQ(dialog.ui.comboBoxSleepIfIdle->itemData(i).toInt(), sleep[i].second);
    }
    EXPECT_EQ(dialog.ui.lineEditDeviceName->maxLength(), 62);
    EXPECT_EQ(dialog.ui.lineEditUser->maxLength(), 20);
    EXPECT_EQ(dialog.ui.lineEditFolder->maxLength(), 127);
    EXPECT_FALSE(dialog.ui.comboBoxInterface->isEnabled());
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);

    // The validator takes four octets of 0-255 and nothing else.
    struct Case {
        const char* text;
        QValidator::State state;
    };
    for (const Case& c : {Case{"192.168.1.10", QValidator::Acceptable}, Case{"010.0.0.1", QValidator::Acceptable},
                          Case{"256.1.1.1", QValidator::Invalid}, Case{"10.1", QValidator::Intermediate},
                          Case{"a.b.c.d", QValidator::Invalid}}) {
        for (QLineEdit* edit : {dialog.ui.lineEditIpAddress, dialog.ui.lineEditDNS2, dialog.ui.lineEditBrokerServer}) {
            // validate() takes the text and the cursor position by reference and may change them,
            // so each field gets fresh copies.
            QString text = c.text;
            int position = 0;
            ASSERT_NE(edit->validator(), nullptr);
            EXPECT_EQ(edit->validator()->validate(text, position), c.state) << c.text;
        }
    }
}

TEST_F(P610SettingsTest, DeviceModeLoadsFromTheDeviceAndShowsEveryPage) {
    StartDevice(2);
    // The requests are expected in exactly this order. The next test silences some of them one at
    // a time and checks the message that belongs to each step.
    EXPECT_EQ(FirstSeenTypes(HeardBy(*simulator_)),
              (std::vector<std::uint16_t>{kKeldTypeGetProfile, kKeldTypeInfo, kKeldTypeGetBlock, kKeldTypeGetGroupNames,
                                          kKeldTypeGetGroupServers, kKeldTypeGetServerNames}));
    EXPECT_EQ(TabTexts(*dialog_->ui.tabWidget).size(), 8);
    EXPECT_NE(dialog_->ui.tabWidget->indexOf(dialog_->ui.tabBroker), -1);
    // The dialog is never shown in this test, so isVisible() would be false for each widget.
    // isHidden() tells instead whether the widget itself was hidden.
    EXPECT_FALSE(dialog_->ui.radioButtonConnectionBroker->isHidden());
    EXPECT_EQ(dialog_->ui.lineEditDeviceName->text(), "Front desk");
    EXPECT_EQ(dialog_->ui.labelSerialNumberValue->text(), QString::number(record_->GetSerialNumber()));
    EXPECT_EQ(dialog_->ui.comboBoxSleepIfIdle->currentText(), "10 minutes");
    // The DHCP choice locks the static address field; the address test has to switch to the static
    // choice before it fills one in.
    EXPECT_TRUE(dialog_->ui.radioButtonDHCP->isChecked());
    EXPECT_FALSE(dialog_->ui.lineEditIpAddress->isEnabled());
    EXPECT_FALSE(dialog_->ui.pushButtonApply->isEnabled()) << "nothing edited yet";
    EXPECT_FALSE(dialog_->ui.groupBoxDeviceInformation->isHidden());
    EXPECT_TRUE(prompt_.boxes.empty());
}

TEST_F(P610SettingsTest, AFailedFetchSaysWhichAndTheDialogIsNotShown) {
    struct Case {
        std::uint16_t silent_type;
        const char* message;
    };
    // The messages name the step that failed: a silent profile request is reported as the video
    // mode list, silent group names as the server list, and a silent block request without any
    // addition.
    for (const Case& c : {Case{kKeldTypeGetProfile, "Failed to get device settings (video mode list)."},
                          Case{kKeldTypeGetBlock, "Failed to get device settings."},
                          Case{kKeldTypeGetGroupNames, "Failed to get device settings (server list)."}}) {
        SCOPED_TRACE(c.message);
        prompt_.boxes.clear();
        simulator_.reset();
        // The last argument turns the helper's check around: LoadSettings must return false here.
        StartDevice(2, {{c.silent_type, {.silent = true}}}, false);
        // Exactly one box means that loading stops at the first failed fetch and does not go on to
        // report later ones.
        ASSERT_EQ(prompt_.boxes.size(), 1u);
        EXPECT_EQ(prompt_.boxes[0].kind, BoxKind::kCritical);
        EXPECT_EQ(prompt_.boxes[0].text, c.message);
        EXPECT_EQ(prompt_.boxes[0].parent, nullptr) << "the main window owns it";
    }
}

TEST_F(P610SettingsTest, FirmwareOlderThanTheNewestKnownShowsInRed) {
    struct Case {
        DeviceVersion newest;
        bool red;
    };
    // The device runs 1.3.0.
    for (const Case& c : {Case{{1, 3, 1}, true}, Case{{2, 0, 0}, true}, Case{{1, 3, 0}, false}, Case{{1, 2, 99}, false},
                          Case{{0, 0, 0}, false}}) {
        SCOPED_TRACE(testing::Message() << c.newest.major << "." << c.newest.minor << "." << c.newest.patch);
        StartProfile(2);
        // StartProfile has already loaded dialog_, so a second dialog is made to receive the
        // newest version before LoadSettings fills the label.
        P610Settings dialog(nullptr);
        dialog.SetNewestFirmwareVersion(c.newest);
        ASSERT_TRUE(dialog.LoadSettings(record_.get(), page_.get()));
        const QString text = dialog.ui.labelFirmwareVersionValue->text();
        EXPECT_EQ(text.startsWith("<font color='red'>"), c.red) << text.toStdString();
        EXPECT_EQ(text.contains(" - Please, update firmware!"), c.red);
        EXPECT_TRUE(text.contains("1.3.0"));
    }
}

TEST_F(P610SettingsTest, ProfileModeHasNoNetworkPageNoDeviceInformationAndNoRefresh) {
    for (std::uint32_t version : {1u, 2u}) {
        SCOPED_TRACE(version);
        StartProfile(version);
        const QTabWidget& tabs = *dialog_->ui.tabWidget;
        // indexOf() returns -1 for a page that is not among the tabs. The page's widget is still
        // there, which is why its pointer can be used for the question.
        EXPECT_EQ(tabs.indexOf(dialog_->ui.tabNetwork), -1);
        EXPECT_EQ(tabs.indexOf(dialog_->ui.tabBroker) != -1, version >= 2);
        EXPECT_EQ(dialog_->ui.radioButtonConnectionBroker->isHidden(), version < 2);
        // With all pages present, network is at 4, broker at 5 and password at 6. Taking out the
        // network page moves password to 5, and taking out the broker page as well, for version 1,
        // moves it to 4.
        EXPECT_EQ(tabs.indexOf(dialog_->ui.tabPassword), version >= 2 ? 5 : 4);
        EXPECT_EQ(dialog_->ui.labelDeviceName->text(), "Profile name:");
        EXPECT_TRUE(dialog_->ui.groupBoxDeviceInformation->isHidden());
        EXPECT_TRUE(dialog_->ui.pushButtonRefreshServerList->isHidden());
        EXPECT_FALSE(dialog_->ui.pushButtonApply->isEnabled());
    }
}

TEST_F(P610SettingsTest, AVersionOneDeviceHasNoBrokerPageAndItsPasswordPageMovesUp) {
    StartDevice(1);
    EXPECT_EQ(dialog_->ui.tabWidget->indexOf(dialog_->ui.tabBroker), -1);
    EXPECT_TRUE(dialog_->ui.radioButtonConnectionBroker->isHidden());
    // Here only the broker page is gone. Network keeps place 4, and password moves from 6 to 5.
    EXPECT_EQ(dialog_->ui.tabWidget->indexOf(dialog_->ui.tabPassword), 5);
}

TEST_F(P610SettingsTest, TheEnableRulesFollowTheChoices) {
    StartProfile(2);
    P610Settings& d = *dialog_;
    // These three boxes share one rule and are checked together after each change of choice.
    QList<QWidget*> manual{d.ui.checkBoxAutoDiscoveredConnections, d.ui.checkBoxManualIPorHostname,
                           d.ui.checkBoxGroupList};

    // The broker choice disables the autoconnect box and the manual options;
    // leaving it restores what the autoconnect choice gives.
    d.ui.radioButtonConnectionBroker->setChecked(true);
    EXPECT_FALSE(d.ui.comboBoxAutoconnectTo->isEnabled());
    for (QWidget* box : manual) EXPECT_FALSE(box->isEnabled());
    d.ui.radioButtonManualConnectionOptions->setChecked(true);
    for (QWidget* box : manual) EXPECT_TRUE(box->isEnabled());
    EXPECT_FALSE(d.ui.comboBoxAutoconnectTo->isEnabled());
    // Apply starts out disabled in a freshly loaded dialog; changing the choices above is enough
    // to enable it.
    EXPECT_TRUE(d.ui.pushButtonApply->isEnabled());

    // The login pair and the kiosk pair below each look at one field when the box is ticked and at
    // another when it is cleared, so between them more of each dependent group is covered.
    d.ui.checkBoxEnableAutoLogin->setChecked(true);
    EXPECT_TRUE(d.ui.lineEditUser->isEnabled());
    d.ui.checkBoxEnableAutoLogin->setChecked(false);
    EXPECT_FALSE(d.ui.lineEditPassword->isEnabled());
    d.ui.checkBoxKioskMode->setChecked(true);
    EXPECT_TRUE(d.ui.pushButtonBrowse->isEnabled());
    d.ui.checkBoxKioskMode->setChecked(false);
    EXPECT_FALSE(d.ui.lineEditFolder->isEnabled());

    d.ui.radioButtonRequirePassword->setChecked(true);
    EXPECT_TRUE(d.ui.groupBoxPassword->isEnabled());
    // Text is put in first so that the check after switching away and back can tell a cleared
    // field from one that was never filled.
    d.ui.lineEditConfirmPassword->setText("typed");
    d.ui.radioButtonNoPassword->setChecked(true);
    EXPECT_FALSE(d.ui.groupBoxPassword->isEnabled());
    d.ui.radioButtonRequirePassword->setChecked(true);
    EXPECT_TRUE(d.ui.lineEditConfirmPassword->text().isEmpty()) << "the confirmation is typed again";

    d.ui.radioButtonUpdateMethodFtpDir->setChecked(true);
    EXPECT_TRUE(d.ui.lineEditFtpUrl->isEnabled());
    d.ui.radioButtonUpdateMethodSubNet->setChecked(true);
    EXPECT_FALSE(d.ui.lineEditFtpUrl->isEnabled());
}

TEST_F(P610SettingsTest, TwentyFourModesOfTheFirstProfileGiveTwentySixRows) {
    StartProfile(2);
    KeldProfile* first = nullptr;
    ASSERT_TRUE(record_->GetProfile(0, first));
    // Works on a copy, which SetProfile then stores in the record. dialog_ was loaded before this
    // change, so a new dialog is needed to see the longer mode list.
    KeldProfile connection = *first;
    connection.has_mode_list = true;
    const std::pair<int, int> sizes[] = {{640, 480},  {800, 600},   {1024, 768}, {1152, 864},
                                         {1280, 720}, {1280, 1024}, {1600, 900}, {1680, 1050}};
    // Each code holds the width in the upper 16 bits and the height in the lower ones, with 0x7000
    // added. For 640 x 480 that is 0x02800000 | 0x01E0 | 0x7000 = 0x028071E0. The heights must
    // stay below 0x1000, or they would run into the added bits.
    for (std::size_t i = 0; i < std::size(sizes); ++i)
        connection.mode_list[i].mode_code =
            (static_cast<std::uint32_t>(sizes[i].first) << 16) | static_cast<std::uint32_t>(sizes[i].second) | 0x7000;
    record_->SetProfile(connection);
    P610Settings dialog(nullptr);
    ASSERT_TRUE(dialog.LoadSettings(record_.get(), page_.get()));
    // The eight sizes account for 24 rows, three for each. The two 1920 x 1080 rows checked next
    // are not in the table above and come after them, at 24 and 25.
    ASSERT_EQ(dialog.ui.listWidgetResolution->count(), 26);
    EXPECT_EQ(dialog.ui.listWidgetResolution->item(24)->text(), "1920 x 1080 x 16 bit color");
    EXPECT_EQ(dialog.ui.listWidgetResolution->item(25)->text(), "1920 x 1080 x 24 bit color");
}

// One refusal of Apply: what the form holds, the warning, and the page and
// field it points at.
struct Refusal {
    // Names the case in the trace, so that a failure inside the nested loops can be placed.
    const char* what;
    // Runs on a freshly loaded dialog and breaks one rule only; a second broken rule could let
    // another warning come first.
    std::function<void(P610Settings&)> edit;
    QString warning;
    // The page and the field are functions of the form, not pointers, because each round builds a
    // new dialog with new widgets.
    std::function<QWidget*(const Ui_P610Settings&)> page;
    std::function<QWidget*(const Ui_P610Settings&)> field;
    // False expects a message box without a parent. Among the cases below, only the empty log-on
    // password sets it to true.
    bool owned_by_dialog = false;
};

// A form member, also one of the pages the P610 and Z610 forms share.
template <typename T, typename Form>
std::function<QWidget*(const Ui_P610Settings&)> As(T* Form::*member) {
    // Form is deduced apart from Ui_P610Settings because a pointer to an inherited member has the
    // base class in its type, even when it is written through the derived one. Applying it to the
    // derived form works all the same, and the result converts to QWidget*.
    return [member](const Ui_P610Settings& ui) -> QWidget* { return ui.*member; };
}

std::vector<Refusal> Refusals() {
    // Choosing the manual options alone would pass, since the block has one of them set; the
    // second line takes that last one away.
    auto manual_none = [](P610Settings& d) {
        d.ui.radioButtonManualConnectionOptions->setChecked(true);
        d.ui.checkBoxAutoDiscoveredConnections->setChecked(false);
    };
    // The returned edit captures by value because the parameters are gone by the time it runs.
    auto auto_login = [](const char* user, const char* password) {
        return [=](P610Settings& d) {
            d.ui.checkBoxEnableAutoLogin->setChecked(true);
            d.ui.lineEditUser->setText(user);
            d.ui.lineEditPassword->setText(password);
        };
    };
    // The text and its confirmation are set separately, so one helper serves both the cases of
    // refused characters, where the two agree, and the mismatch.
    auto setup_password = [](QString text, QString confirm) {
        return [=](P610Settings& d) {
            d.ui.radioButtonRequirePassword->setChecked(true);
            d.ui.lineEditNewPassword->setText(text);
            d.ui.lineEditConfirmPassword->setText(confirm);
        };
    };
    auto ftp = [](const char* user, const char* password, const char* confirm) {
        return [=](P610Settings& d) {
            d.ui.lineEditFtpUser->setText(user);
            d.ui.lineEditFtpPassword->setText(password);
            d.ui.lineEditConfirmFtpPassword->setText(confirm);
        };
    };
    // The wording comes from the function the application itself provides, so this test follows a
    // change of that text. The period and the blank share it.
    const QString refused = setup_password_refused_text();
    // Some cases are close to a valid form on purpose. "secret" and "secreT" differ only in case,
    // so the comparison is exact. A period is refused although it is ASCII; short passwords are
    // padded with periods, as the test with "abcd" shows. The setup mismatch leads to the
    // confirmation field, but the FTP mismatch leads to the password field itself.
    return {
        {"no manual option", manual_none, "Select at least one manual connection option.",
         As(&Ui_P610Settings::tabConnectionSettings), As(&Ui_P610Settings::radioButtonManualConnectionOptions)},
        {"empty log-on password", auto_login("bob", ""), "Please, enter user password.",
         As(&Ui_P610Settings::tabLoginSettings), As(&Ui_P610Settings::lineEditPassword), true},
        {"empty setup password", setup_password("", ""), "Please, enter device password.",
         As(&Ui_P610Settings::tabPassword), As(&Ui_P610Settings::lineEditNewPassword)},
        {"accented setup password", setup_password("caf\u00e9", "caf\u00e9"),
         "Password must contain only ASCII characters.", As(&Ui_P610Settings::tabPassword),
         As(&Ui_P610Settings::lineEditNewPassword)},
        {"period", setup_password("ab.cd", "ab.cd"), refused, As(&Ui_P610Settings::tabPassword),
         As(&Ui_P610Settings::lineEditNewPassword)},
        {"blank", setup_password("ab cd", "ab cd"), refused, As(&Ui_P610Settings::tabPassword),
         As(&Ui_P610Settings::lineEditNewPassword)},
        {"setup mismatch", setup_password("secret", "secreT"), "Password mismatch. Please, try again.",
         As(&Ui_P610Settings::tabPassword), As(&Ui_P610Settings::lineEditConfirmPassword)},
        {"ftp mismatch", ftp("fw", "one", "two"), "Password mismatch. Please, try again.",
         As(&Ui_P610Settings::tabUpdate), As(&Ui_P610Settings::lineEditFtpPassword)},
        {"ftp user colon", ftp("fw:x", "pw", "pw"), ftp_credential_refused_text(), As(&Ui_P610Settings::tabUpdate),
         As(&Ui_P610Settings::lineEditFtpUser)},
        {"ftp password at", ftp("fw", "p@w", "p@w"), ftp_credential_refused_text(), As(&Ui_P610Settings::tabUpdate),
         As(&Ui_P610Settings::lineEditFtpPassword)},
    };
}

// Each refusal in profile mode (version 1 and 2) and in device mode: the
// dialog stays open on the field's page, and nothing is stored or sent.
TEST_F(P610SettingsTest, ApplyRefusesInOrderOnThePageOfTheField) {
    struct Mode {
        const char* name;
        bool device;
        std::uint32_t version;
    };
    for (const Mode& mode : {Mode{"profile v1", false, 1}, Mode{"profile v2", false, 2}, Mode{"device v2", true, 2}}) {
        for (const Refusal& r : Refusals()) {
            SCOPED_TRACE(std::string(mode.name) + ": " + r.what);
            // StartProfile does not touch the simulator, and the checks below take its presence as
            // the sign of device mode. One left over from an earlier round would blur that.
            simulator_.reset();
            if (mode.device)
                StartDevice(mode.version);
            else
                StartProfile(mode.version);
            // The copies are taken after loading and before the edit, so the requests made while
            // loading are already counted and any later difference belongs to Apply.
            const QByteArray file_before = ProfilesFile();
            const Bytes block_before = RecordBlock();
            const std::size_t heard_before = simulator_ ? HeardBy(*simulator_).size() : 0;
            prompt_.boxes.clear();
            // None of the refusals points at the first page, so ending on the expected page shows
            // that the tab was switched.
            dialog_->ui.tabWidget->setCurrentIndex(0);
            r.edit(*dialog_);

            dialog_->OnApply();
            // One box for each Apply: the checks stop at the first refusal.
            ASSERT_EQ(prompt_.boxes.size(), 1u);
            EXPECT_EQ(prompt_.boxes[0].kind, BoxKind::kWarning);
            EXPECT_EQ(prompt_.boxes[0].text, r.warning);
            EXPECT_EQ(prompt_.boxes[0].parent, r.owned_by_dialog ? dialog_.get() : nullptr);
            QWidget* page = r.page(dialog_->ui);
            EXPECT_EQ(dialog_->ui.tabWidget->currentWidget(), page);
            // focusWidget() gives the child that last took the focus inside the dialog, which
            // works even though the dialog is not shown or active.
            EXPECT_EQ(dialog_->focusWidget(), r.field(dialog_->ui));
            // result() is 0 until the dialog is accepted, which would make it 1.
            EXPECT_EQ(dialog_->result(), 0) << "still open";
            EXPECT_EQ(RecordBlock(), block_before);
            EXPECT_EQ(ProfilesFile(), file_before);
            if (simulator_) {
                EXPECT_EQ(HeardBy(*simulator_).size(), heard_before) << "nothing sent";
            }
        }
    }
}

TEST_F(P610SettingsTest, TheSetupPasswordFieldHoldsNoMoreThanTheDeviceKeeps) {
    StartProfile(2);
    // setText() obeys the field's maximum length, so the seventeenth character is dropped without
    // a message.
    dialog_->ui.lineEditNewPassword->setText(QString(17, 'k'));
    EXPECT_EQ(dialog_->ui.lineEditNewPassword->text(), QString(16, 'k'));
    // The separate check refuses 17 characters too, so a password that does not come through this
    // field meets the same limit.
    EXPECT_FALSE(setup_password_fits_device(QString(17, 'k')));
}

TEST_F(P610SettingsTest, TheUserNameCheckSpeaksForItselfOnTheLoginPage) {
    StartProfile(1);
    dialog_->ui.checkBoxEnableAutoLogin->setChecked(true);
    // Blanks alone are not accepted as a user name. The password is filled in below so that the
    // warning about an empty one can't be what appears, and the focus on the user field confirms
    // which check spoke.
    dialog_->ui.lineEditUser->setText("   ");
    dialog_->ui.lineEditPassword->setText("pw");
    dialog_->OnApply();
    ASSERT_EQ(prompt_.boxes.size(), 1u);
    EXPECT_EQ(prompt_.boxes[0].kind, BoxKind::kWarning);
    EXPECT_EQ(dialog_->ui.tabWidget->currentWidget(), dialog_->ui.tabLoginSettings);
    EXPECT_EQ(dialog_->focusWidget(), dialog_->ui.lineEditUser);
}

TEST_F(P610SettingsTest, AddressesAreReadAsDecimalAndEachBadOneIsNamed) {
    struct Case {
        // A pointer to member, since each case loads a new dialog and the field must be looked up
        // in that one.
        QLineEdit* Ui_P610Settings::*field;
        const char* text;
        const char* warning;  // none: accepted
    };
    // The last entry has to stay last: the check after the loop reads the address it leaves in the
    // record.
    const Case cases[] = {
        {&Ui_P610Settings::lineEditIpAddress, "10.1", "Wrong device IP address."},
        {&Ui_P610Settings::lineEditGateway, "", "Wrong default gateway IP address."},
        {&Ui_P610Settings::lineEditNetmask, "255.255.255.0.1", "Wrong subnet mask."},
        {&Ui_P610Settings::lineEditDNS1, "1.2.3.256", "Wrong preffered DNS server IP address."},
        {&Ui_P610Settings::lineEditDNS2, "", "Wrong alternate DNS server IP address."},
        {&Ui_P610Settings::lineEditNetmask, "255.255.255.255", nullptr},
        {&Ui_P610Settings::lineEditIpAddress, "010.000.000.010", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        simulator_.reset();
        StartDevice(2);
        prompt_.boxes.clear();
        // Only the accepted cases get as far as this question; a refused address ends Apply before
        // it.
        prompt_.answers = {QMessageBox::No};  // the restart question
        dialog_->ui.radioButtonStatic->setChecked(true);
        (dialog_->ui.*(c.field))->setText(c.text);
        dialog_->OnApply();
        if (c.warning) {
            ASSERT_EQ(prompt_.boxes.size(), 1u);
            EXPECT_EQ(prompt_.boxes[0].text, c.warning);
            EXPECT_EQ(dialog_->ui.tabWidget->currentWidget(), dialog_->ui.tabNetwork);
            EXPECT_EQ(dialog_->focusWidget(), dialog_->ui.*(c.field));
            // A refused address must not lead to a partial update, so no block may have been sent
            // at all.
            EXPECT_EQ(CountOfType(HeardBy(*simulator_), kKeldTypeSetBlock), 0u);
        } else {
            EXPECT_EQ(dialog_->result(), QDialog::Accepted);
            EXPECT_EQ(CountOfType(HeardBy(*simulator_), kKeldTypeSetBlock), 1u);
        }
    }
    // Leading zeros are decimal: 10.0.0.10 reached the device and the record.
    const auto info = record_->GetInfo();
    EXPECT_EQ(format_ipv4(byteorder::load_le32(info.data() + offsetof(KeldInfoReply, static_address))), "10.0.0.10");
}

// Sleep changed and Apply on an enciphering version-2 device: one type 15
// whose deciphered block differs from the device's only in the sleep word,
// the restart question, the record's new block and the list told.
TEST_F(P610SettingsTest, ASleepChangeReachesTheDeviceAloneAndTheRecordFollows) {
    // The device's block already holds the video mode its first connection
    // profile names, as the form writes it.
    StartDevice(2);
    // This first load only finds out what the form would write. The values go into a second
    // device's block below, so that sleep is the only setting left to differ.
    const int row = dialog_->ui.listWidgetResolution->currentRow();
    // Fatal, because without a current row currentItem() would be null in the next line.
    ASSERT_GE(row, 0);
    const VideoModeWords mode = parse_video_mode_text(dialog_->ui.listWidgetResolution->currentItem()->text());
    const auto info = record_->GetInfo();
    const auto info_word = [&](std::size_t at) { return byteorder::load_le32(info.data() + at); };
    // Read out as plain numbers now, since the second StartDevice replaces the record.
    const std::uint32_t address = info_word(offsetof(KeldInfoReply, static_address));
    const std::uint32_t gateway = info_word(offsetof(KeldInfoReply, gateway_address));
    // Apply writes the form's addresses and video mode into the block along with the rest. If the
    // device's block did not hold them already, the comparison below would find differences
    // outside the sleep word. The captures by reference are fine because the patch runs within
    // this call.
    StartDevice(2, {}, true, [&](Bytes& block) {
        write_settings_word(block, 1896, address);
        write_settings_word(block, 1904, gateway);
        write_settings_word(block, 536, static_cast<std::uint32_t>(row));
        write_settings_word(block, 540, 60);
        write_settings_word(block, 936, mode.width);
        write_settings_word(block, 940, mode.height);
        write_settings_word(block, 944, mode.depth);
    });
    const Bytes device_before = *simulator_->device(0).block_form2;
    const std::size_t heard_before = HeardBy(*simulator_).size();
    prompt_.answers = {QMessageBox::No};
    dialog_->ui.comboBoxSleepIfIdle->setCurrentIndex(dialog_->ui.comboBoxSleepIfIdle->findData(30));
    // A disabled button ignores the click, so this fails at the cause and not at a later check.
    ASSERT_TRUE(dialog_->ui.pushButtonApply->isEnabled());
    // Clicking also covers the connection from the button to OnApply, which other tests call
    // directly.
    QTest::mouseClick(dialog_->ui.pushButtonApply, Qt::LeftButton);

    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
    const auto heard = HeardBy(*simulator_);
    // Only messages heard after the load are counted.
    EXPECT_EQ(CountOfType({heard.begin() + static_cast<std::ptrdiff_t>(heard_before), heard.end()}, kKeldTypeSetBlock),
              1u);
    const Bytes device_after = *simulator_->device(0).block_form2;
    // Equal sizes are needed before the loop may use one index for both blocks.
    ASSERT_EQ(device_after.size(), device_before.size());
    for (std::size_t at = 0; at < device_after.size(); ++at)
        if (at < kSleepAt || at >= kSleepAt + 4) {
            ASSERT_EQ(device_after[at], device_before[at]) << at;
        }
    EXPECT_EQ(read_settings_word(device_after, kSleepAt), 30u);
    ASSERT_FALSE(prompt_.boxes.empty());
    EXPECT_EQ(prompt_.boxes.back().text, kRestartQuestion);
    // The answer was No, so the settings were stored without a restart.
    EXPECT_EQ(simulator_->device(0).resets, 0u);
    // The record takes over the block only as the device accepted it; the failed-send test shows
    // the opposite case.
    EXPECT_EQ(RecordBlock(), device_after);
    // The device lists hear of the change through a posted 1123.
    QCoreApplication::sendPostedEvents();
    // Other events may have reached the parent too, so the type is searched for rather than
    // expected at a fixed place.
    EXPECT_NE(std::find(parent_->types.begin(), parent_->types.end(), CommandEventType(ConsoleCommand::kDeviceChanged)),
              parent_->types.end());
}

TEST_F(P610SettingsTest, ASetupPasswordOfSixteenCharactersIsSentAndCachedPadded) {
    struct Case {
        QString password;
        const char* field;
    };
    // A password shorter than 16 characters is filled up with periods: "abcd" gets twelve of them.
    // One of exactly 16 gets none.
    for (const Case& c : {Case{QString(16, 'q'), "qqqqqqqqqqqqqqqq"}, Case{"abcd", "abcd............"}}) {
        SCOPED_TRACE(c.field);
        simulator_.reset();
        StartDevice(2);
        prompt_.answers = {QMessageBox::No};
        dialog_->ui.radioButtonRequirePassword->setChecked(true);
        dialog_->ui.lineEditNewPassword->setText(c.password);
        dialog_->ui.lineEditConfirmPassword->setText(c.password);
        dialog_->OnApply();
        EXPECT_EQ(dialog_->result(), QDialog::Accepted);
        const Bytes device_block = *simulator_->device(0).block_form2;
        EXPECT_EQ(read_settings_word(device_block, kPasswordRequiredAt), 1u);
        // The block read back gives the password as typed; the padding shows only in the dialog's
        // own field, checked next.
        EXPECT_EQ(read_settings_text(device_block, kSetupPasswordAt), c.password);
        const auto& field = dialog_->SetupPasswordField();
        // The length is given explicitly because a full password has no terminator within its 16
        // bytes. The rest of the field must be zero.
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(field.data()), 16), QByteArray(c.field));
        EXPECT_TRUE(std::all_of(field.begin() + 16, field.end(), [](auto b) { return b == 0; }));
        EXPECT_EQ(record_->GetPassword(), c.password) << "the console's gate reads back the whole password";
    }
}

TEST_F(P610SettingsTest, AFailedSendStillSendsChangedGroupsAndCloses) {
    // The device never answers the block, while the group messages that follow are answered as
    // usual.
    StartDevice(2, {{kKeldTypeSetBlock, {.silent = true}}});
    // This is the name given when the click on Add group asks for one.
    prompt_.texts = {"Branch"};
    prompt_.answers = {QMessageBox::Ok, QMessageBox::No};
    dialog_->ui.comboBoxSleepIfIdle->setCurrentIndex(0);
    QTest::mouseClick(dialog_->ui.pushButtonAddGroup, Qt::LeftButton);
    // Taken after the edits, so it also holds any change that editing alone would make; Apply must
    // then leave it as it is.
    const Bytes record_before = RecordBlock();
    dialog_->OnApply();
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
    const auto heard = HeardBy(*simulator_);
    // At least one, not exactly one, since a request without an answer may be sent again.
    EXPECT_GE(CountOfType(heard, kKeldTypeSetBlock), 1u);
    EXPECT_EQ(CountOfType(heard, kKeldTypeBeginGroups), 1u);
    const devsim::SimDevice device = simulator_->device(0);
    // The groups are sent as a full list, one message for each group the device ends up with, not
    // just the new one.
    EXPECT_EQ(CountOfType(heard, kKeldTypeSetGroup), device.groups.size());
    ASSERT_FALSE(device.groups.empty());
    EXPECT_EQ(device.groups.back().name, "Branch");
    EXPECT_EQ(RecordBlock(), record_before) << "the record keeps its old block";
}

TEST_F(P610SettingsTest, ApplyWithNothingChangedClosesAndSendsNothing) {
    StartDevice(2);
    const std::size_t heard_before = HeardBy(*simulator_).size();
    // Called directly because the Apply button is still disabled when nothing has been edited.
    dialog_->OnApply();
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
    EXPECT_EQ(HeardBy(*simulator_).size(), heard_before);
    EXPECT_TRUE(prompt_.boxes.empty());
}

TEST_F(P610SettingsTest, ProfileApplyStoresInTheRecordAndSavesTheFileWithoutADevice) {
    StartProfile(2);
    dialog_->ui.comboBoxSleepIfIdle->setCurrentIndex(dialog_->ui.comboBoxSleepIfIdle->findData(45));
    dialog_->ui.lineEditDeviceName->setText("Lobby 2");
    // setText() does not emit textEdited, which Qt reserves for changes made by the user. Emitting
    // it by hand makes the new name count as typed.
    dialog_->ui.lineEditDeviceName->textEdited("Lobby 2");
    const QByteArray before = ProfilesFile();
    dialog_->OnApply();
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
    EXPECT_EQ(read_settings_word(RecordBlock(), kSleepAt), 45u);
    EXPECT_EQ(record_->GetName(), "Lobby 2");
    EXPECT_NE(ProfilesFile(), before);
    // A second page reads the file afresh, so the check does not rest on what the first page holds
    // in memory.
    ListViewProfiles reread(profiles_file_);
    reread.LoadProfiles();
    KeldDev* stored = reread.FindProfile("Lobby 2");
    ASSERT_NE(stored, nullptr);
    std::uint32_t version = 0;
    const auto area = stored->GetP610Block(version);
    EXPECT_EQ(read_settings_word(std::span<const std::uint8_t>(area.data(), area.size()), kSleepAt), 45u);
    // The restart question belongs to device mode; storing a profile shows no box.
    EXPECT_TRUE(prompt_.boxes.empty());
}

TEST_F(P610SettingsTest, RenamingOntoAnotherProfileAsksFirstAndNoChangesNothing) {
    StartProfile(2);
    const Bytes block_before = RecordBlock();
    const QByteArray file_before = ProfilesFile();
    prompt_.answers = {QMessageBox::No};
    // The last row, a sleep change and a new name are edited together, so that declining can be
    // shown to hold back the connection profile, the block and the name alike.
    dialog_->ui.listWidgetResolution->setCurrentRow(dialog_->ui.listWidgetResolution->count() - 1);
    dialog_->ui.comboBoxSleepIfIdle->setCurrentIndex(0);
    dialog_->ui.lineEditDeviceName->setText("Kiosk");
    dialog_->OnApply();
    ASSERT_EQ(prompt_.boxes.size(), 1u);
    EXPECT_EQ(prompt_.boxes[0].kind, BoxKind::kQuestion);
    EXPECT_EQ(prompt_.boxes[0].text, "Profile with name \"Kiosk\" already exists.\n\nReplace this profile?");
    // No is the default button, so a plain Enter does not replace the other profile.
    EXPECT_EQ(prompt_.boxes[0].default_button, QMessageBox::No);
    EXPECT_EQ(dialog_->result(), 0);
    EXPECT_EQ(record_->GetName(), "Lobby");
    EXPECT_EQ(RecordBlock(), block_before);
    KeldProfile* connection = nullptr;
    ASSERT_TRUE(record_->GetProfile(0, connection));
    EXPECT_NE(connection->GetVideoModeIndex(), dialog_->ui.listWidgetResolution->count() - 1)
        << "the edited connection profile stays out of the record";
    EXPECT_EQ(ProfilesFile(), file_before);

    // The dialog is still open with its edits, so a second Apply asks again and this time goes
    // through.
    prompt_.answers = {QMessageBox::Yes};
    dialog_->OnApply();
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
    EXPECT_EQ(record_->GetName(), "Kiosk");
    // The address is compared as well: the edited record itself now goes by the name, not a copy
    // of it.
    EXPECT_EQ(page_->FindProfile("Kiosk"), record_.get()) << "the other profile was replaced";
}

// The P-series list opens the dialog on a double click on the device's row
// once the device has told its connection profiles, block and server
// groups; the change applied reaches the device and the row.
TEST_F(P610SettingsTest, ADoubleClickOnTheRowOpensTheLoadedDialogWhoseApplyReachesTheRow) {
    // Used here for its simulator and record. Its own dialog is dropped, as the list has to open
    // one itself.
    StartDevice(2);
    dialog_.reset();
    // The page is destroyed at the end of the inner block, before the reference to the locator is
    // given up below.
    auto* locator = new Locator;
    {
        PSeriesDeviceListView page(locator);
        page.AddOrUpdateDevice(record_.get());
        // The page needs a real size on the screen for the click positions to land on the row.
        page.resize(800, 400);
        page.show();
        QTreeWidget& tree = *page.Tree();
        QTreeWidgetItem* row = tree.topLevelItem(0);
        ASSERT_NE(row, nullptr);
        // StartDevice has already loaded a dialog once, so its requests have to be left out of the
        // order checked below.
        const std::size_t heard_before = HeardBy(*simulator_).size();

        std::vector<std::uint16_t> heard_when_shown;
        bool shown_with_page_parent = false;
        prompt_.answers = {QMessageBox::No};  // the restart question
        // Set up before the double click because that call comes back only when the dialog has
        // closed; all the work inside the dialog happens in this callback. What it sees is kept in
        // the outer variables and checked afterwards.
        keld_test::AnswerNextDialog<P610Settings>([&](P610Settings& dialog) {
            const auto heard = HeardBy(*simulator_);
            heard_when_shown = FirstSeenTypes({heard.begin() + static_cast<std::ptrdiff_t>(heard_before), heard.end()});
            shown_with_page_parent = dialog.parent() == &page && dialog.Device() == record_.get();
            dialog.ui.comboBoxSleepIfIdle->setCurrentIndex(dialog.ui.comboBoxSleepIfIdle->findData(60));
            // Real key events add to the end of the loaded text, giving "Front desk 2", and count
            // as user edits without any signal sent by hand.
            QTest::keyClicks(dialog.ui.lineEditDeviceName, " 2");
            QTest::mouseClick(dialog.ui.pushButtonApply, Qt::LeftButton);
        });
        // On the row's name, inside the visible part of a wide row.
        const QPoint cell(20, tree.visualItemRect(row).center().y());
        // A double click is a press, a release and the double-click event.
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, cell);

        EXPECT_TRUE(shown_with_page_parent);
        EXPECT_EQ(heard_when_shown, (std::vector<std::uint16_t>{kKeldTypeGetProfile, kKeldTypeInfo, kKeldTypeGetBlock,
                                                                kKeldTypeGetGroupNames, kKeldTypeGetGroupServers,
                                                                kKeldTypeGetServerNames}));
        // The same change is followed through three places: the device's block, the record, and
        // last the row's text.
        const Bytes stored = *simulator_->device(0).block_form2;
        EXPECT_EQ(read_settings_word(stored, kSleepAt), 60u);
        EXPECT_EQ(read_settings_text(stored, 1088), "Front desk 2");
        EXPECT_EQ(record_->GetName(), "Front desk 2");
        // The list hears of the change through a posted 1123.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(tree.topLevelItem(0)->text(0), "Front desk 2") << "the row shows the changed record";
    }
    locator->Release();
}

// One picture of each page of the dialog loaded from a simulated device,
// grabbed headless into the test's working folder for a reviewer.
TEST_F(P610SettingsTest, EachPageOfTheLoadedDialogGrabsWithTheDevicesValues) {
    StartDevice(2);
    P610Settings& d = *dialog_;
    // The form was laid out for a desktop's usual 9-point font.
    QFont font = d.font();
    font.setPointSize(9);
    d.setFont(font);
    d.show();
    const QString serial = QString::number(record_->GetSerialNumber());
    // The names follow the order of the tabs. The count is checked before the loop because the tab
    // index also picks the file name.
    const char* files[] = {"p610_dialog_information", "p610_dialog_connections", "p610_dialog_server_groups",
                           "p610_dialog_login",       "p610_dialog_network",     "p610_dialog_broker",
                           "p610_dialog_password",    "p610_dialog_update"};
    ASSERT_EQ(d.ui.tabWidget->count(), static_cast<int>(std::size(files)));
    for (int index = 0; index < d.ui.tabWidget->count(); ++index) {
        SCOPED_TRACE(files[index]);
        d.ui.tabWidget->setCurrentIndex(index);
        const QImage image = GrabToPng(d, files[index]);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(555, 395));
        // A rough guard against an empty picture: a page that drew nothing but its background
        // would have very few colours.
        EXPECT_GT(ColourCount(image, image.rect()), 4);
        // Every page but the broker's has its icon.
        EXPECT_EQ(d.ui.tabWidget->tabIcon(index).isNull(), d.ui.tabWidget->widget(index) == d.ui.tabBroker);
    }
    // Back to the first page, since texts on a page that is not current are not visible and the
    // serial number would not be found.
    d.ui.tabWidget->setCurrentIndex(0);
    EXPECT_EQ(d.ui.lineEditDeviceName->text(), "Front desk");
    // Asks about visibility relative to the dialog, so it depends on the current tab and not on
    // the state of the window.
    EXPECT_TRUE(d.ui.lineEditDeviceName->isVisibleTo(&d));
    EXPECT_TRUE(VisibleTexts(d).contains(serial)) << serial.toStdString();
}

}  // namespace

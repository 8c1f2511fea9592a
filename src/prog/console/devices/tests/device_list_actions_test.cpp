// The device list pages' menu of the selected devices, their double click
// and the device password change, driven like a user: the real menus are
// answered entry by entry and the dialogs they open are answered or closed,
// against simulated devices on this process's private loopback.
#include "clientlib/qt/locator.h"
#include "console/devices/device_password_change.h"
#include "console/devices/p_series_device_list_view.h"
#include "console/devices/z_series_device_list_view.h"
#include "console/dialogs/ask_password_dlg.h"
#include "console/dialogs/set_password_dlg.h"
#include "console/profiles/list_view_profiles.h"
#include "console/profiles/profile_parameter_selector.h"
#include "modal_watch.h"
#include "sender_test_support.h"
#include "temp_dir.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using namespace sender_test;

// Simulated devices are turned into list records on a P-series or Z-series page, the page's menu
// or double click is run, and the outcome is read from what the simulator heard, what the records
// hold and which boxes and dialogs came up. The menu driver, the dialog watch and the scripted
// answers have to be in place before the page is called, because the page call returns after its
// menu is finished and the helpers work from inside it. The fixture owns pages, records, profiles
// and simulator, and can rebuild them in the middle of a test so that table cases start fresh.
constexpr std::uint32_t kP420Model = 420;
// Byte offsets into a recorded set-info request, counted from the start of the datagram. The
// password field is compared over 16 bytes, so it spans bytes 60 to 75.
constexpr std::size_t kMaskAt = 32;
constexpr std::size_t kProtectionOffAt = 56;
constexpr std::size_t kPasswordAt = 60;

// Answers the next popup menu and the submenus it opens by walking `path`:
// at each level the entries are kept (separators as empty texts), then the
// `occurrence`-th entry of the level's text is activated like a user
// pressing Return on it. A missing or disabled entry closes every menu.
class MenuPathDriver {
public:
    // Polling starts in the constructor, so the driver must exist before the menu is opened. The
    // slot captures this, which is sound because the timer is a member and its connection ends
    // with the driver.
    explicit MenuPathDriver(QStringList path, int occurrence = 0, std::function<void(QMenu&)> on_menu = nullptr)
        : path_(std::move(path)), occurrence_(occurrence), on_menu_(std::move(on_menu)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Step(); });
        timer_.start();
    }

    // One list per menu met, the top menu first. It stays empty when no menu came up at all, which
    // is how the tests detect that.
    std::vector<QList<MenuEntry>> levels;

private:
    // Runs on each timer tick, inside the event loop of the open menu. A popup is handled once:
    // last_ remembers it, so later ticks idle until the submenu it opened becomes the active
    // popup.
    void Step() {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible() || menu == last_) {
            // A submenu that never opens (an empty one): close the menus.
            if (last_ && ++idle_ticks_ > kMaxIdleTicks) CloseAll();
            return;
        }
        idle_ticks_ = 0;
        last_ = menu;
        // Called for the top menu alone, since levels is still empty then, and before any entry is
        // pressed, so the callback sees the menu open and unchanged.
        if (on_menu_ && levels.empty()) on_menu_(*menu);
        // Taken before the new list is added, so it is the index of this menu in path_: 0 for the
        // top menu, 1 for its submenu.
        const int level = static_cast<int>(levels.size());
        levels.emplace_back();
        QAction* chosen = nullptr;
        int seen = 0;
        const bool last_level = level + 1 == path_.size();
        for (QAction* action : menu->actions()) {
            levels.back().push_back({action->isSeparator() ? QString() : action->text(), action->isEnabled()});
            // The loop runs on after a match so that the whole level gets recorded. The size check
            // guards path_[level]: with an empty path nothing is chosen, and the menus close after
            // their entries were noted.
            if (chosen || action->isSeparator() || level >= path_.size() || action->text() != path_[level]) continue;
            // The occurrence counts on the last level alone; higher levels take the first match.
            // With occurrence 1 and two entries "Same", the first is passed over at seen 0 and the
            // second is chosen at seen 1.
            if (!last_level || seen++ == occurrence_) chosen = action;
        }
        if (!chosen || !chosen->isEnabled()) {
            CloseAll();
            return;
        }
        // An entry without a submenu ends the walk. The timer stops before the key is sent because
        // the action may run an event loop of its own, in which further ticks would act on popups
        // that are not part of this walk.
        if (!chosen->menu()) timer_.stop();
        // Return acts on the menu's current action, so the entry has to be made current first.
        menu->setActiveAction(chosen);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(menu, &press);
    }

    // Closes popups from the innermost outwards until none is active, which lets the page's menu
    // call return.
    void CloseAll() {
        timer_.stop();
        while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    }

    // At 10 ms a tick, the 101st idle tick gives up, roughly one second after the last menu was
    // handled. Ticks before the first menu are not counted.
    static constexpr int kMaxIdleTicks = 100;
    int idle_ticks_ = 0;
    QTimer timer_;
    QStringList path_;
    int occurrence_;
    std::function<void(QMenu&)> on_menu_;
    // Used for comparison and never dereferenced, so it does no harm if the menu is gone.
    QMenu* last_ = nullptr;
};

devsim::SimDevice Named(devsim::SimDevice device, const char* name) {
    device.name = name;
    return device;
}
// The build number decides which dialog a double click opens, so that test sets it; the other
// tests leave it at 0.
devsim::SimDevice P610(unsigned number, const char* name, std::uint32_t build = 0) {
    devsim::SimDevice device = Named(Device(number), name);
    device.build_number = build;
    return device;
}
devsim::SimDevice P420(unsigned number, const char* name) {
    return Named(devsim::sim_older(inet_addr(DeviceIp(number).c_str()), number + 1, kP420Model), name);
}
devsim::SimDevice Z610(unsigned number, const char* name) {
    return Named(devsim::sim_z610(inet_addr(DeviceIp(number).c_str()), number + 1), name);
}
// The flag is inverted: 0 means that protection is on. The password is copied without its
// terminator and without a length check, so it must fit the device's field.
devsim::SimDevice Protected(devsim::SimDevice device, const char* password) {
    device.protection_off = 0;
    std::copy_n(password, std::strlen(password), device.setup_password.begin());
    return device;
}

// The device name an AskPasswordDlg asks for.
QString AskedFor(const AskPasswordDlg& ask) {
    // Removing the fixed wording leaves the name: "Password is required for device: Desk" gives
    // "Desk". If the dialog's wording changes, the whole text comes back and the password lookup
    // finds no match.
    return ask.ui.labelInfoText->text().remove("Password is required for device: ");
}

// Building and dropping the pages is kept apart from SetUp and TearDown so that a test looping
// over cases can call DropPages, MakePages and Start again for each one.
class DeviceListActionsTest : public SenderHost {
protected:
    void SetUp() override {
        SenderHost::SetUp();
        MakePages();
    }
    void TearDown() override { DropPages(); }

    void MakePages() {
        locator_ = new Locator;
        p_ = std::make_unique<PSeriesDeviceListView>(locator_);
        z_ = std::make_unique<ZSeriesDeviceListView>(locator_);
        prompt_.boxes.clear();
        prompt_.answers.clear();
    }
    // The pages go first, since they were given pointers to the profiles page, the records and the
    // locator, and the locator goes last. The null check and the reset pointer let this run again
    // in TearDown after a test has already called it.
    void DropPages() {
        p_.reset();
        z_.reset();
        profiles_.reset();
        records_.clear();
        simulator_.reset();
        if (locator_) locator_->Release();
        locator_ = nullptr;
    }

    // Starts the simulator and lists one record per device (per head of a
    // Z610) on the page of its family, every row selected.
    void Start(std::vector<devsim::SimDevice> devices) {
        devsim::SimulatorConfig config;
        config.devices = std::move(devices);
        simulator_ = std::make_unique<devsim::DeviceSimulator>(config);
        for (unsigned i = 0; i < config.devices.size(); ++i) {
            // A device with several heads gives several records in a row, so an index into
            // records_ equals the device index only as long as the devices before it have one
            // head.
            for (std::uint32_t head : config.devices[i].heads) {
                // The reply is built by a direct call and not fetched over the network, so listing
                // the devices leaves no request among those the simulator heard.
                const KeldDatagram reply = devsim::sim_info_reply(config.devices[i], head, 1, std::nullopt);
                RecordPtr record(new KeldDev(
                    std::span<const std::uint8_t, kKeldInfoReplySize>(reply.data(), kKeldInfoReplySize), nullptr));
                // The address comes from the position in the list, so the tests build the n-th
                // device with number n.
                record->SetOrigin({.device = DeviceAddress(i)});
                // Records start out live, so a test can see a failed contact switch this off.
                record->SetLive(true);
                (record->GetModelCode() == kKeldModelZ610 ? z_.get() : static_cast<DeviceListView*>(p_.get()))
                    ->AddOrUpdateDevice(record.get());
                // Kept so that tests can inspect the records after an action. The move has to
                // follow the page call, which still needs the pointer.
                records_.push_back(std::move(record));
            }
        }
        // Selecting all is the starting point; tests about selection clear or change it
        // afterwards.
        p_->Tree()->selectAll();
        z_->Tree()->selectAll();
    }

    // Stored profiles, in this order, on a Profiles page the pages offer.
    void UseProfiles(const std::vector<devsim::SimDevice>& profiles) {
        profiles_ = std::make_unique<ListViewProfiles>(QString::fromStdString(folder_.File("Profiles.xml")));
        for (unsigned i = 0; i < profiles.size(); ++i) profiles_->AddProfile(RecordOf(profiles[i], 10 + i).get());
        profiles_->Refresh();
        p_->SetProfilesPage(profiles_.get());
        z_->SetProfilesPage(profiles_.get());
    }

    // Opens the page's menu and walks `path` in it.
    std::vector<QList<MenuEntry>> Choose(DeviceListView& page, QStringList path, int occurrence = 0) {
        // The driver is created first because the next call does not return until the menu is
        // closed and the chosen entry has run. Its levels are complete by then.
        MenuPathDriver driver(std::move(path), occurrence);
        page.OnContextMenuRequested({});
        return driver.levels;
    }

    // Keeps the set-info requests of one device, in the order heard, and leaves out other traffic
    // such as info requests. An empty result means that nothing was changed on the device.
    std::vector<Bytes> SetInfoTo(std::size_t device) const {
        std::vector<Bytes> requests;
        for (const Heard& h : HeardBy(*simulator_))
            if (h.device == device && h.type() == kKeldTypeSetInfo) requests.push_back(h.bytes);
        return requests;
    }
    std::size_t HeardCount() const { return HeardBy(*simulator_).size(); }

    TempDir folder_;
    ScriptedPrompt prompt_;
    Locator* locator_ = nullptr;
    std::unique_ptr<PSeriesDeviceListView> p_;
    std::unique_ptr<ZSeriesDeviceListView> z_;
    std::unique_ptr<ListViewProfiles> profiles_;
    std::unique_ptr<devsim::DeviceSimulator> simulator_;
    std::vector<RecordPtr> records_;
};

// Separators appear as empty texts and count as enabled, because the driver stores the action's
// own enabled state for them too.
const QList<MenuEntry> kPSeriesMenu = {
    {"Reset Device...", true},
    {"Refresh Device Information", true},
    {"", true},
    {"Apply Configuration Profile...", true},
    {"Store Configuration Profile...", true},
    {"", true},
    {"Update Device Firmware...", true},
    {"Set/Reset Device Password...", true},
};

TEST_F(DeviceListActionsTest, TheMenuOffersItsEntriesInOrderAndFirmwareOnTheP_SeriesOnly) {
    Start({P610(0, "Desk"), Z610(1, "Kiosk")});
    const auto p_levels = Choose(*p_, {});
    ASSERT_EQ(p_levels.size(), 1u);
    EXPECT_EQ(p_levels[0], kPSeriesMenu);

    QList<MenuEntry> z_menu = kPSeriesMenu;
    // Index 6 is the firmware entry, counting the separators at 2 and 5.
    z_menu.removeAt(6);
    const auto z_levels = Choose(*z_, {});
    ASSERT_EQ(z_levels.size(), 1u);
    EXPECT_EQ(z_levels[0], z_menu);
}

TEST_F(DeviceListActionsTest, OnlyEnabledRowsAndZ_SeriesDeviceRowsMakeAMenu) {
    Start({P610(0, "Desk"), Z610(1, "Kiosk")});
    // Only head rows selected: no menu.
    QTreeWidgetItem* device_row = z_->Tree()->topLevelItem(0);
    ASSERT_EQ(device_row->childCount(), 3);
    // With the parent row taken out, what is left of the selection is its three head rows.
    device_row->setSelected(false);
    EXPECT_TRUE(Choose(*z_, {}).empty());

    // A disabled P-series row contributes nothing.
    p_->Tree()->topLevelItem(0)->setDisabled(true);
    // Selected again after being disabled, so the result does not depend on whether disabling a
    // row also drops it from the selection.
    p_->Tree()->topLevelItem(0)->setSelected(true);
    EXPECT_TRUE(Choose(*p_, {}).empty());
}

TEST_F(DeviceListActionsTest, AZ_SeriesDeviceRowActsOnItsFirstHead) {
    devsim::SimDevice kiosk = Z610(0, "Kiosk");
    // The device stays silent on info requests, so the records that were refreshed can be told
    // apart: they lose their live state.
    kiosk.faults[kKeldTypeInfo] = devsim::SimFault{.silent = true};
    Start({kiosk});
    // With the head rows deselected, a refresh of all heads would have to come from the device row
    // itself. It would mark three records and not one.
    z_->Tree()->clearSelection();
    z_->Tree()->topLevelItem(0)->setSelected(true);
    Choose(*z_, {"Refresh Device Information"});

    // Only the first head's record was refreshed and, silent, marked.
    ASSERT_EQ(records_.size(), 3u);
    EXPECT_FALSE(records_[0]->IsLive());
    EXPECT_TRUE(records_[1]->IsLive());
    EXPECT_TRUE(records_[2]->IsLive());
    EXPECT_EQ(prompt_.WarningsOver(z_.get()), QStringList{"Failed to communicate with device Kiosk."});
}

TEST_F(DeviceListActionsTest, ARefreshFailureNamesTheDeviceAsPlainTextAndGoesOn) {
    // The name looks like markup so that a box rendering rich text would be caught: the tags must
    // reach the user as typed.
    devsim::SimDevice silent = P420(0, "<b>x</b>");
    silent.faults[kKeldTypeInfo] = devsim::SimFault{.silent = true};
    Start({silent, P420(1, "Hall")});
    Choose(*p_, {"Refresh Device Information"});

    EXPECT_EQ(prompt_.WarningsOver(p_.get()), QStringList{"Failed to communicate with device <b>x</b>."});
    ASSERT_EQ(prompt_.boxes.size(), 1u);
    EXPECT_EQ(prompt_.boxes[0].format, Qt::PlainText);
    EXPECT_FALSE(records_[0]->IsLive());
    EXPECT_TRUE(records_[1]->IsLive());
    // The live state was already set by Start, so it cannot show that the second device was
    // contacted. The simulator's log can.
    const auto heard = HeardBy(*simulator_);
    EXPECT_TRUE(std::any_of(heard.begin(), heard.end(), [](const Heard& h) { return h.device == 1; }))
        << "the device after the silent one was still asked";
}

TEST_F(DeviceListActionsTest, TheProfilesSubmenuListsTheProfilesPage) {
    Start({P610(0, "Desk")});
    // Without a Profiles page the submenu stays empty.
    auto levels = Choose(*p_, {"Apply Configuration Profile...", "none"});
    ASSERT_FALSE(levels.empty());
    // An empty submenu may not show up as a popup, in which case the driver gives up after its
    // idle ticks with one level, or may show up without entries. Both count as empty.
    EXPECT_TRUE(levels.size() == 1 || levels[1].isEmpty());

    UseProfiles({});
    // The placeholder is found but disabled, so the driver records it and closes the menus without
    // pressing it.
    levels = Choose(*p_, {"Apply Configuration Profile...", "No configuration profiles available"});
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[1], (QList<MenuEntry>{{"No configuration profiles available", false}}));
}

TEST_F(DeviceListActionsTest, TwoProfilesOfOneNameApplyTheFirst) {
    Start({P610(0, "Desk")});
    // The first is of another model, which the apply refuses by name. The
    // store keeps one profile per name: the second is renamed once stored.
    UseProfiles({P420(5, "Same"), P610(6, "Other")});
    // Renaming the profile after storing it gets past the store's one profile per name, and the
    // refresh brings the new name to the page.
    profiles_->FindProfile("Other")->SetName("Same");
    profiles_->Refresh();
    ModalDialogWatch dialogs([](QDialog& dialog) {
        if (auto* selector = qobject_cast<ProfileParameterSelector*>(&dialog)) selector->accept();
    });
    prompt_.answers = {QMessageBox::Yes};
    // Occurrence 1 presses the second "Same", the P610 profile that would suit Desk. The refusal
    // expected below shows that the first one, made for a P420, was looked up by name instead.
    const auto levels = Choose(*p_, {"Apply Configuration Profile...", "Same"}, 1);
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[1], (QList<MenuEntry>{{"Same", true}, {"Same", true}}));
    ASSERT_EQ(prompt_.boxes.size(), 2u);
    EXPECT_EQ(prompt_.boxes[1].text, "Profile Same cannot be applied to device Desk");
}

// Answers the password dialogs of a menu entry: each device password
// prompt with the password of the device it names, the password form with
// `enable` and `password`.
std::function<void(QDialog&)> AnswerPasswords(std::map<QString, QString> device_passwords, bool enable = false,
                                              QString password = {}, QStringList* asked = nullptr) {
    // The values are copied into the callback, but asked stays a pointer, so the list it points to
    // must outlive the dialog watch. Dialogs of other types are left as they are for the watch to
    // deal with.
    return [=](QDialog& dialog) {
        if (auto* ask = qobject_cast<AskPasswordDlg*>(&dialog)) {
            if (asked) *asked << AskedFor(*ask);
            // A device missing from the map gets the text "wrong", so an unexpected prompt shows
            // up as a failed password and not as an exception from at().
            ask->ui.lineEditPassword->setText(
                device_passwords.count(AskedFor(*ask)) ? device_passwords.at(AskedFor(*ask)) : "wrong");
            ask->accept();
        } else if (auto* form = qobject_cast<SetPasswordDlg*>(&dialog)) {
            form->ui.checkBoxEnablePassword->setChecked(enable);
            form->ui.lineEditPassword1->setText(password);
            form->ui.lineEditPassword2->setText(password);
            // The button is clicked instead of calling accept(), so whatever the form has
            // connected to its OK button runs as it would for a user.
            form->ui.buttonBox->button(QDialogButtonBox::Ok)->click();
        }
    };
}

TEST_F(DeviceListActionsTest, SwitchingThePasswordOffSkipsUnprotectedDevicesAndKeepsTheP610sPassword) {
    Start({Protected(P610(0, "Front"), "one"), Protected(P420(1, "Back"), "two"), P610(2, "Open")});
    // Selected from the bottom up: the devices are still taken in tree order.
    p_->Tree()->clearSelection();
    for (int row = 2; row >= 0; --row) p_->Tree()->topLevelItem(row)->setSelected(true);
    QStringList asked;
    // The right passwords are supplied although no prompt is expected. If one came up, the action
    // would go on and asked would name the device.
    ModalDialogWatch dialogs(AnswerPasswords({{"Front", "one"}, {"Back", "two"}}, false, {}, &asked));
    prompt_.answers = {QMessageBox::Yes};
    Choose(*p_, {"Set/Reset Device Password..."});

    EXPECT_TRUE(asked.isEmpty()) << "no device password is asked: " << asked.join(' ').toStdString();
    ASSERT_FALSE(prompt_.boxes.empty());
    EXPECT_EQ(prompt_.boxes[0].text, "This will disable password for all selected devices. Do you want to proceed?");
    EXPECT_EQ(prompt_.boxes[0].default_button, QMessageBox::No);

    const auto to_p610 = SetInfoTo(0);
    ASSERT_EQ(to_p610.size(), 1u);
    // Bit 0x20 covers the protection flag and 0x40 the password. The P610 gets the flag alone,
    // while the P420 below gets 0x20 + 0x40 = 0x60 and a filled password field.
    EXPECT_EQ(U32(to_p610[0], kMaskAt), 0x20u);
    EXPECT_EQ(U32(to_p610[0], kProtectionOffAt), 1u);
    EXPECT_TRUE(std::all_of(to_p610[0].begin() + kPasswordAt, to_p610[0].begin() + kPasswordAt + 16,
                            [](std::uint8_t b) { return b == 0; }))
        << "no password in the P610's request";

    const auto to_p420 = SetInfoTo(1);
    ASSERT_EQ(to_p420.size(), 1u);
    EXPECT_EQ(U32(to_p420[0], kMaskAt), 0x60u);
    EXPECT_EQ(U32(to_p420[0], kProtectionOffAt), 1u);
    // The expected bytes come from a second form confirmed with nothing typed, so the check
    // follows whatever the form puts into its field when it is left blank.
    SetPasswordDlg blank(nullptr, nullptr, false);
    blank.ui.buttonBox->button(QDialogButtonBox::Ok)->click();
    EXPECT_TRUE(std::equal(to_p420[0].begin() + kPasswordAt, to_p420[0].begin() + kPasswordAt + 16,
                           blank.GetSetupPassword().begin()))
        << "the form's own 16-byte field";

    EXPECT_TRUE(SetInfoTo(2).empty()) << "already unprotected";
    // The simulator's own state shows that the requests were accepted as well as sent.
    EXPECT_EQ(simulator_->device(0).protection_off, 1u);
    EXPECT_EQ(simulator_->device(1).protection_off, 1u);
}

TEST_F(DeviceListActionsTest, SwitchingThePasswordOnSendsNothingToADeviceThatHasIt) {
    Start({Protected(P420(0, "Same"), "abc"), P420(1, "Open")});
    ModalDialogWatch dialogs(AnswerPasswords({{"Same", "abc"}}, true, "abc"));
    Choose(*p_, {"Set/Reset Device Password..."});

    // Protection is on and the password is already "abc", so a request would change nothing and
    // none may be sent.
    EXPECT_TRUE(SetInfoTo(0).empty());
    const auto to_open = SetInfoTo(1);
    ASSERT_EQ(to_open.size(), 1u);
    EXPECT_EQ(U32(to_open[0], kMaskAt), 0x60u);
    // A flag of 0 switches protection on, so enabling sends the flag and the new password in one
    // request.
    EXPECT_EQ(U32(to_open[0], kProtectionOffAt), 0u);
    EXPECT_EQ(simulator_->device(1).protection_off, 0u);
    // Compares the first three bytes, the length of "abc", as the device's field is longer than
    // the password.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(simulator_->device(1).setup_password.data()), 3), "abc");
    // The record now says what the device has: the gate asks for "abc".
    EXPECT_EQ(records_[1]->GetPassword(), "abc");
}

TEST_F(DeviceListActionsTest, SwitchingOffAnsweredNoOrTheFormCancelledSendsNothing) {
    Start({Protected(P420(0, "Back"), "two")});
    {
        // The block ends this watch before the second one starts, so the two do not answer the
        // same dialog.
        ModalDialogWatch dialogs(AnswerPasswords({{"Back", "two"}}));
        prompt_.answers = {QMessageBox::No};
        Choose(*p_, {"Set/Reset Device Password..."});
        // The form was opened and confirmed, so it is the No to the question after it that stops
        // the change.
        EXPECT_EQ(dialogs.opened, QStringList{"SetPasswordDlg"});
    }
    {
        // The form is rejected by the watch.
        ModalDialogWatch dialogs([](QDialog& dialog) {
            if (auto* ask = qobject_cast<AskPasswordDlg*>(&dialog)) {
                ask->ui.lineEditPassword->setText("two");
                ask->accept();
            }
        });
        Choose(*p_, {"Set/Reset Device Password..."});
    }
    EXPECT_TRUE(SetInfoTo(0).empty());
    EXPECT_EQ(simulator_->device(0).protection_off, 0u);
}

TEST_F(DeviceListActionsTest, ASilentDeviceIsMarkedAndTheNextStillChanges) {
    devsim::SimDevice silent = P420(0, "Gone");
    // Info requests alone go unanswered, so the device can be marked as lost only if the change
    // asks it for its info.
    silent.faults[kKeldTypeInfo] = devsim::SimFault{.silent = true};
    Start({silent, P420(1, "Here")});
    ModalDialogWatch dialogs(AnswerPasswords({}, true, "new"));
    Choose(*p_, {"Set/Reset Device Password..."});

    EXPECT_FALSE(records_[0]->IsLive());
    // A record that took over the new password here would make the settings prompt expect one the
    // device does not have.
    EXPECT_EQ(records_[0]->GetPassword(), "") << "not changed in the record";
    EXPECT_EQ(SetInfoTo(1).size(), 1u);
    EXPECT_EQ(records_[1]->GetPassword(), "new");
}

// Reset, firmware update and password change of a protected device run
// without its password: only opening its settings asks for it.
TEST_F(DeviceListActionsTest, ActionsOnAProtectedDeviceDoNotAskItsPassword) {
    // A password prompt would appear in opened and break the comparison, even though the watch
    // could answer it correctly.
    struct Case {
        const char* entry;
        QStringList opened;
        unsigned resets;
    };
    const Case cases[] = {
        {"Reset Device...", {}, 1},
        {"Update Device Firmware...", {"PSeriesFirmwareUpdater"}, 0},
        {"Set/Reset Device Password...", {"SetPasswordDlg"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // SetUp runs once for the whole test, so each case builds its own pages and simulator. The
        // reset counter then starts anew as well.
        DropPages();
        MakePages();
        Start({Protected(P420(0, "Desk"), "pw")});
        prompt_.boxes.clear();
        prompt_.answers = {QMessageBox::Yes};
        QStringList opened;
        {
            ModalDialogWatch dialogs(AnswerPasswords({{"Desk", "pw"}}));
            Choose(*p_, {c.entry});
            opened = dialogs.opened;
        }
        EXPECT_EQ(opened, c.opened);
        // Changing the password also resets the device once, whereas the firmware entry just opens
        // its dialog and resets nothing.
        EXPECT_EQ(simulator_->device(0).resets, c.resets);
        for (const ConsoleBoxRequest& box : prompt_.boxes)
            EXPECT_NE(box.kind, BoxKind::kWarning) << box.text.toStdString();
    }
}

TEST_F(DeviceListActionsTest, ADoubleClickOpensTheDialogOfTheModelBehindThePassword) {
    // The typed text matters only for protected devices; the others open their dialog without a
    // prompt. With head_row set, the click goes to the first child of the device row.
    struct Case {
        const char* what;
        devsim::SimDevice device;
        bool z_series;
        bool head_row;
        QString typed;
        QStringList opened;
        QStringList warnings;
    };
    // Build 10300 reads as version 1.3.0 and is the lowest here to open P610Settings; 10200 is
    // 1.2.0 and gets KeldInfo. Build 300 is 0.3.0 and gets KeldInfo too, so a minor version of 3
    // is not enough without the major.
    const Case cases[] = {
        {"P610 build 10300", P610(0, "Desk", 10300), false, false, {}, {"P610Settings"}, {}},
        {"P610 build 10200", P610(0, "Desk", 10200), false, false, {}, {"KeldInfo"}, {}},
        {"P610 build 300", P610(0, "Desk", 300), false, false, {}, {"KeldInfo"}, {}},
        {"P420", P420(0, "Desk"), false, false, {}, {"KeldInfo"}, {}},
        {"Z610 device row", Z610(0, "Desk"), true, false, {}, {"Z610Settings"}, {}},
        {"Z610 head row", Z610(0, "Desk"), true, true, {}, {}, {}},
        {"right password",
         Protected(P610(0, "Desk", 10300), "pw"),
         false,
         false,
         "pw",
         {"AskPasswordDlg", "P610Settings"},
         {}},
        {"wrong password",
         Protected(P610(0, "Desk", 10300), "pw"),
         false,
         false,
         "pv",
         {"AskPasswordDlg"},
         {"Wrong password!"}},
        {"Z610 wrong password",
         Protected(Z610(0, "Desk"), "pw"),
         true,
         false,
         "pv",
         {"AskPasswordDlg"},
         {"Wrong password!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DropPages();
        MakePages();
        Start({c.device});
        prompt_.boxes.clear();
        // One cast to the base is needed because the two page types are siblings and the
        // conditional would otherwise have no common type.
        DeviceListView& page = c.z_series ? static_cast<DeviceListView&>(*z_) : *p_;
        QTreeWidgetItem* row = page.Tree()->topLevelItem(0);
        ASSERT_NE(row, nullptr);
        if (c.head_row) row = row->child(0);
        QStringList opened;
        {
            ModalDialogWatch dialogs(AnswerPasswords({{"Desk", c.typed}}));
            page.OnItemDoubleClicked(row, 0);
            opened = dialogs.opened;
        }
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(prompt_.WarningsOver(&page), c.warnings);
    }
}

TEST_F(DeviceListActionsTest, TheDeviceMenuGrabsToAPng) {
    Start({P610(0, "Desk")});
    UseProfiles({P610(5, "Office")});
    QImage image;
    QStringList texts;
    // With an empty path the driver hands over the open menu, records it and closes it. The
    // picture has to be taken in this callback, as the menu is closed by the time the page call
    // returns.
    MenuPathDriver driver({}, 0, [&](QMenu& menu) {
        image = GrabToPng(menu, "device_list_menu");
        for (QAction* action : menu.actions()) texts << action->text();
    });
    p_->OnContextMenuRequested({});
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(image.width(), 50);
    EXPECT_GT(image.height(), 50);
    // Background and one text colour would make two, so more than two means that something beyond
    // a bare fill was drawn.
    EXPECT_GT(ColourCount(image, image.rect()), 2) << "not one flat colour";
    for (const MenuEntry& entry : kPSeriesMenu) {
        if (entry.text.isEmpty()) continue;
        EXPECT_TRUE(texts.contains(entry.text)) << entry.text.toStdString();
    }
}

TEST(DevicePasswordChangeFields, TheMaskFollowsTheStateAndTheModel) {
    SetupPasswordBlock password{};
    // The bytes after "abc" are filled with 0xFF so that the comparison covers the whole block. A
    // copy that stopped after the text would not be equal.
    password.fill(0xFF);
    std::copy_n("abc", 3, password.begin());
    struct Case {
        std::uint32_t model;
        bool enable;
        std::uint32_t mask;
        bool carries_password;
    };
    // Switching off sends 0x20 without the password to a P610 or Z610, but 0x60 with it to a P420.
    // Switching on sends 0x60 with the password in both cases listed.
    const Case cases[] = {
        {kKeldModelP610, false, 0x20, false}, {kKeldModelZ610, false, 0x20, false}, {kP420Model, false, 0x60, true},
        {kKeldModelP610, true, 0x60, true},   {kKeldModelZ610, true, 0x60, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.model) + (c.enable ? " on" : " off"));
        const KeldSetInfoFields fields = PasswordChangeFields(c.model, c.enable, password);
        EXPECT_EQ(fields.field_mask, c.mask);
        EXPECT_EQ(fields.protection_off, c.enable ? 0u : 1u);
        EXPECT_EQ(fields.setup_password == password, c.carries_password);
    }
}

}  // namespace

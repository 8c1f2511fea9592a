// The connection settings of an older device against a simulated P420:
// the auto-connect list, what OK sends and stores and when, the stored
// automatic log-ons, the profile-mode rename, and the details dialog's
// checks.
#include "clientlib/qt/device_record.h"
#include "clientlib/qt/profile_list.h"
#include "clientlib/qt/xml_store.h"
#include "console/older_devices/keld_con_details_dlg.h"
#include "console/older_devices/keld_con_settings_dlg.h"
#include "console/profiles/list_view_profiles.h"
#include "keld_dialogs_fixture.h"
#include "temp_dir.h"
#include "window_texts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace {

using namespace keld_test;

std::string ReadAll(const QString& path) { return read_text(path.toStdString()); }

// Looks a log-on up by serial number and user in the stored file. No value means that none was
// found, which keeps that case apart from a log-on found with an empty password.
std::optional<std::string> StoredPassword(std::uint32_t serial, const char* user) {
    char password[64] = {};
    if (!get_autologon_password_from(AutoLogonsPath(), serial, user, sizeof password, password, -1)) return {};
    return std::string(password);
}

// Presses the real button, so the dialog's own checks run as they would for a user. They have
// finished when the call returns, and the tests look at the result straight away.
void ClickOk(QDialog& dialog, QDialogButtonBox* box) {
    (void)dialog;
    box->button(QDialogButtonBox::Ok)->click();
}

class KeldConSettingsTest : public KeldDeviceTest {
protected:
    // Alice logs on automatically through connection 1.
    void EditOffice(KeldConSettingsDlg& dialog) {
        // The answer is registered before Edit is clicked, because the details dialog opens and
        // closes inside that click.
        AnswerNextDialog<KeldConDetailsDlg>([](KeldConDetailsDlg& details) {
            details.ui.checkBoxEnableAutologonMode->click();
            details.ui.lineEditUserName->setText("alice");
            details.ui.lineEditPassword->setText("secret");
            // The blanks around the name are deliberate: the list, and later the device, must show
            // "Head office" without them.
            details.ui.lineEditConnectionName->setText("  Head office ");
            ClickOk(details, details.ui.buttonBox);
        });
        // Edit is disabled until a row is selected, and a click on a disabled button does nothing,
        // so the row comes first.
        dialog.ui.listWidgetConnections->setCurrentRow(1);
        dialog.ui.pushButtonEdit->click();
    }
};

// Walks the auto-connect list through enabling and disabling. It must follow each change at once,
// before OK is pressed, and keep "Disabled" as its first entry.
TEST_F(KeldConSettingsTest, AutoConnectListOffersOnlyEnabledConnectionsWithTheirOwnServer) {
    devsim::SimDevice device = P420();
    // Index 1 is "Office" in the device's connections, which is why the box starts on that entry.
    device.auto_profile_index = 1;
    Start(device);
    KeldConSettingsDlg dialog(nullptr, record_.get(), nullptr);
    // Reads the box afresh at each call, since its entries change with every press of the control
    // button.
    const auto entries = [&] {
        QStringList texts;
        for (int i = 0; i < dialog.ui.comboBoxAutoConnect->count(); ++i)
            texts << dialog.ui.comboBoxAutoConnect->itemText(i);
        return texts;
    };
    // "Automatic" finds its server itself; "Spare" is disabled.
    EXPECT_EQ(EntryTexts(*dialog.ui.listWidgetConnections), (QStringList{"Automatic", "Office", "Spare"}));
    EXPECT_EQ(entries(), (QStringList{"Disabled", "Office"}));
    EXPECT_EQ(dialog.ui.comboBoxAutoConnect->currentText(), "Office");
    EXPECT_FALSE(dialog.ui.pushButtonEdit->isEnabled());

    // Row 2 is "Spare". The button offers the opposite of the row's present state, so it reads
    // "Enable" here and "Disable" after the click.
    dialog.ui.listWidgetConnections->setCurrentRow(2);
    EXPECT_EQ(dialog.ui.pushButtonControl->text(), "Enable");
    dialog.ui.pushButtonControl->click();
    EXPECT_EQ(entries(), (QStringList{"Disabled", "Office", "Spare"}));
    EXPECT_EQ(dialog.ui.pushButtonControl->text(), "Disable");

    // Disabling the chosen connection leaves no choice.
    dialog.ui.listWidgetConnections->setCurrentRow(1);
    dialog.ui.pushButtonControl->click();
    EXPECT_EQ(entries(), (QStringList{"Disabled", "Spare"}));
    EXPECT_EQ(dialog.ui.comboBoxAutoConnect->currentText(), "Disabled");
}

// An untouched dialog still closes as accepted, but it must cause no request, no log-on file and
// no event to the parent.
TEST_F(KeldConSettingsTest, OkWithoutChangesSendsNothingAndWritesNothing) {
    Start(P420());
    EventRecorder parent;
    auto* dialog = new KeldConSettingsDlg(&parent, record_.get(), nullptr);
    dialog->show();
    ClickOk(*dialog, dialog->ui.buttonBox);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // Covers queries as well as changes: not even an info request may go out when nothing was
    // edited.
    EXPECT_TRUE(HeardSince().empty());
    EXPECT_FALSE(QFile::exists(AutoLogonsPath()));
    EXPECT_TRUE(parent.types.empty());
    delete dialog;
}

// Fixes the order of a commit: requests to the device, then the record and the event to the
// parent, then a log-on that can be read back from the file. Up to OK, the edits live in the
// dialog alone.
TEST_F(KeldConSettingsTest, AnEditGoesToTheDeviceFirstThenIntoTheRecordAndTheStoredLogOns) {
    Start(P420());
    // Given the simulator, the recorder also notes how many requests had been heard when each
    // event arrived. The order check further down needs that count.
    EventRecorder parent(simulator_.get());
    auto* dialog = new KeldConSettingsDlg(&parent, record_.get(), nullptr);
    dialog->show();
    dialog->ui.lineEditName->setText(" desk-7 ");
    EditOffice(*dialog);
    EXPECT_EQ(dialog->ui.listWidgetConnections->item(1)->text(), "Head office");
    // The entry can be chosen under its new name because the list was refilled after the edit.
    dialog->ui.comboBoxAutoConnect->setCurrentText("Head office");
    EXPECT_FALSE(QFile::exists(AutoLogonsPath()));
    EXPECT_EQ(record_->GetName(), "device1") << "nothing is committed before the device took it";
    ClickOk(*dialog, dialog->ui.buttonBox);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);

    const std::vector<std::uint16_t> types = TypesSince();
    // One info request, one set-info, then three set-profile requests: as many as the device has
    // connections, although just one of them was edited.
    ASSERT_EQ(types, (std::vector<std::uint16_t>{kKeldTypeInfo, kKeldTypeSetInfo, kKeldTypeSetProfile,
                                                 kKeldTypeSetProfile, kKeldTypeSetProfile}));
    // Element 1 is the set-info request, as the list of types above has just shown.
    const Bytes set_info = HeardSince()[1].bytes;
    // The mask word equals the name flag alone, although the same request also carries a 1 at
    // offset 148, the value GetAutoConnect returns afterwards.
    EXPECT_EQ(U32(set_info, 32), kKeldSetName);
    // Read up to the terminating zero, so this also proves that the blanks typed around " desk-7 "
    // are gone.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(set_info.data() + 85)), "desk-7");
    EXPECT_EQ(U32(set_info, 148), 1u);
    const devsim::SimDevice device = simulator_->device(0);
    EXPECT_EQ(device.name, "desk-7");
    EXPECT_EQ(device.profiles[1].fields.connection_name, "Head office");
    EXPECT_EQ(device.profiles[1].fields.user_name, "alice");
    EXPECT_TRUE(device.profiles[1].fields.auto_logon);

    // Committed once, after every request was heard.
    EXPECT_EQ(record_->GetName(), "desk-7");
    EXPECT_EQ(record_->GetAutoConnect(), 1);
    // Must hold before front() is called on the two lists below.
    ASSERT_FALSE(parent.types.empty());
    EXPECT_EQ(parent.types.front(), 1123);
    // With five requests in this exchange, the first event has to arrive when the simulator's
    // count stands at heard_before_ + 5. A smaller count would mean that the parent was told too
    // early.
    EXPECT_EQ(parent.heard_at_event.front(), heard_before_ + types.size());

    // The password must come back in plain form through the reader, while the next check shows
    // that the file's text does not contain it.
    EXPECT_EQ(StoredPassword(record_->GetSerialNumber(), "alice"), std::optional<std::string>("secret"));
    EXPECT_EQ(ReadAll(AutoLogonsPath()).find("secret"), std::string::npos) << "stored enciphered";
    struct stat st {};
    ASSERT_EQ(stat(AutoLogonsPath().toLocal8Bit().constData(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: the owner may read and write,
    // group and others have no access.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    delete dialog;
}

// A failure on the way must leave nothing half committed on the console's side, and the user must
// be able to press OK again without retyping.
TEST_F(KeldConSettingsTest, ARefusedRequestKeepsTheDialogOpenTheRecordAndTheFile) {
    devsim::SimDevice device = P420();
    // The fault sits on set-profile, which comes after set-info in the order the previous test
    // fixes. The new name has therefore been sent already when the refusal arrives, and the record
    // must still keep "device1".
    device.faults[kKeldTypeSetProfile].error_word = 5;
    Start(device);
    auto* dialog = new KeldConSettingsDlg(nullptr, record_.get(), nullptr);
    dialog->show();
    dialog->ui.lineEditName->setText("desk-7");
    EditOffice(*dialog);
    ClickOk(*dialog, dialog->ui.buttonBox);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(record_->GetName(), "device1");
    // Looks at the record's own connection: the edited name belongs to the dialog until the device
    // has accepted it.
    KeldProfile* office = nullptr;
    ASSERT_TRUE(record_->GetProfile(1, office));
    EXPECT_EQ(office->Name, "Office");
    EXPECT_FALSE(QFile::exists(AutoLogonsPath()));
    EXPECT_EQ(dialog->ui.lineEditName->text(), "desk-7") << "the edits are kept";
    delete dialog;
}

// Another device's stored log-on, as an earlier run of the console wrote it.
void StoreOtherDevice() {
    // The device is counted by reference, so it ends with Release further down and not with
    // delete.
    auto* other = new KeldDev;
    KeldProfile profile;
    profile.SetDefaults(1);
    profile.enabled = true;
    profile.autologon = 1;
    profile.UserName = "bob";
    profile.password = "hunter2";
    other->SetProfile(profile);
    std::array<std::uint8_t, kKeldInfoReplySize> info{};
    const char serial[] = "777";
    // sizeof counts the terminating zero, so four bytes are copied. The text "777" is what the
    // log-on is later looked up by, as the number 777.
    std::copy(serial, serial + sizeof serial, info.begin() + offsetof(KeldInfoReply, serial_text));
    other->SetInfo(std::span<const std::uint8_t, kKeldInfoReplySize>(info));
    other->SetProfile(profile);
    QProfileList list;
    list.Store(other, true);
    other->Release();
    CXmlStore store;
    store.WriteChild("ProfileList", list);
    ASSERT_TRUE(store.Save(AutoLogonsPath()));
}

// Runs the same edit against two files already on disk. In both rounds the device takes the
// settings, so the dialog closes as accepted whatever becomes of the file.
TEST_F(KeldConSettingsTest, StoredLogOnsOfOtherDevicesSurviveAndAFileThatCannotBeReadIsKept) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
        bool readable;
    };
    const Case cases[] = {
        {"another device's log-on is kept beside this one", [] { StoreOtherDevice(); }, true},
        {"a damaged file is kept and nothing is written",
         [] { std::ofstream(AutoLogonsPath().toStdString()) << "<ProfileList><Profile>cut off"; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(P420());
        c.prepare();
        // Taken before the dialog runs, so that the damaged file can be compared byte for byte
        // with the copy set aside.
        const std::string before = ReadAll(AutoLogonsPath());
        // Drops the boxes of the round before, or the count of warnings below would include them.
        prompt_.boxes.clear();
        auto* dialog = new KeldConSettingsDlg(nullptr, record_.get(), nullptr);
        dialog->show();
        EditOffice(*dialog);
        ClickOk(*dialog, dialog->ui.buttonBox);
        EXPECT_EQ(dialog->result(), QDialog::Accepted) << "the device took the settings";
        if (c.readable) {
            // Both log-ons must be found: the save has to merge alice's entry into the list and
            // leave bob's as it was.
            EXPECT_EQ(StoredPassword(777, "bob"), std::optional<std::string>("hunter2"));
            EXPECT_EQ(StoredPassword(record_->GetSerialNumber(), "alice"), std::optional<std::string>("secret"));
            EXPECT_TRUE(Warnings().isEmpty());
        } else {
            // The unreadable file is kept under the added suffix ".corrupt" and no new file takes
            // its place, so alice's log-on is not stored in this round. One warning tells the
            // user.
            EXPECT_EQ(ReadAll(AutoLogonsPath() + ".corrupt"), before);
            EXPECT_FALSE(QFile::exists(AutoLogonsPath()));
            ASSERT_EQ(Warnings().size(), 1);
            EXPECT_TRUE(Warnings()[0].contains("cannot be read"));
        }
        delete dialog;
        // Ends this round's fixture before the next Start. The framework calls TearDown once more
        // after the test body, so it has to bear a second call.
        TearDown();
    }
}

// Renames the stored profile "alpha" to the taken name "beta", answering the question first with
// No and then with Yes on the same dialog.
TEST_F(KeldConSettingsTest, ProfileRenameOntoAnotherProfileAsksAndNoKeepsTheDialogOpen) {
    TempDir folder;
    const QString file = QString::fromStdString(folder.File("Profiles.xml"));
    Start(P420());
    ListViewProfiles page(file);
    auto* alpha = new KeldDev;
    alpha->SetName("alpha");
    auto* beta = new KeldDev;
    beta->SetName("beta");
    page.AddProfile(alpha);
    page.AddProfile(beta);
    // The page holds its own reference from AddProfile, so the test can give up the one it created
    // the profile with.
    beta->Release();

    auto* dialog = new KeldConSettingsDlg(nullptr, alpha, &page);
    alpha->Release();  // the page and the dialog hold it
    EXPECT_EQ(dialog->ui.labelName->text(), "Profile name:");
    dialog->show();
    dialog->ui.lineEditName->setText("beta");
    // The next question box is answered from this list instead of by a user.
    prompt_.answers = {QMessageBox::No};
    ClickOk(*dialog, dialog->ui.buttonBox);
    ASSERT_EQ(prompt_.boxes.size(), 1u);
    EXPECT_EQ(prompt_.boxes[0].kind, BoxKind::kQuestion);
    EXPECT_EQ(prompt_.boxes[0].text, "Profile with name \"beta\" already exists.\n\nReplace this profile?");
    EXPECT_EQ(prompt_.boxes[0].default_button, QMessageBox::No);
    EXPECT_TRUE(dialog->isVisible());
    // No file at all: neither adding the two profiles nor the declined rename has saved anything.
    EXPECT_FALSE(QFile::exists(file));

    // The dialog is still open with "beta" typed in, so a second OK asks the same question again.
    prompt_.answers = {QMessageBox::Yes};
    ClickOk(*dialog, dialog->ui.buttonBox);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    delete dialog;
    EXPECT_TRUE(TypesSince().empty()) << "profile mode sends nothing";

    // A second list reads the file anew, so the check covers what was saved and not what the first
    // page holds in memory. One profile is left, under the name "beta".
    ListViewProfiles reread(file);
    ASSERT_NE(reread.FindProfile("beta"), nullptr);
    EXPECT_EQ(reread.FindProfile("alpha"), nullptr);
    EXPECT_FALSE(QFile::exists(AutoLogonsPath()));
}

// Each refused case breaks a single rule, so the one box expected does not depend on the order in
// which the dialog checks its fields.
TEST_F(KeldConSettingsTest, DetailsAcceptOnlyWhatTheyCanStore) {
    struct Case {
        const char* what;
        bool autologon;
        const char* user;
        const char* password;
        const char* server;
        QString warning;  // empty: accepted
        // Zero for the refused cases, where the address is not compared.
        std::uint32_t server_address = 0;
    };
    // The expected addresses are written without padding, because inet_addr reads a leading zero
    // as octal: "010" would give 8, while the dialog must take it as 10. The two long passwords
    // sit on either side of the limit, with 32 characters refused and 31 taken.
    const Case cases[] = {
        {"automatic log-on off accepts an empty password", false, "", "", "10.0.0.1", {}, inet_addr("10.0.0.1")},
        {"automatic log-on on needs a password", true, "alice", "", "10.0.0.1", "Please, enter user password."},
        {"automatic log-on on needs a valid user", true, "", "pw", "10.0.0.1",
         "User name must contain from 1 to 20 valid characters."},
        {"a zero-padded server is read in decimal", false, "", "", "010.000.000.010", {}, inet_addr("10.0.0.10")},
        {"the broadcast address is no server", false, "", "", "255.255.255.255", "Invalid terminal server IP address."},
        {"a password the stored log-on cannot keep is refused", true, "alice", "0123456789abcdef0123456789abcdef",
         "10.0.0.1", "The password may have at most 31 characters."},
        {"the longest password it keeps is taken",
         true,
         "alice",
         "0123456789abcdef0123456789abcde",
         "10.0.0.1",
         {},
         inet_addr("10.0.0.1")},
    };
    Start(P420());
    KeldProfile* office = nullptr;
    ASSERT_TRUE(record_->GetProfile(1, office));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompt_.boxes.clear();
        // A new dialog for each case, loaded with the same profile, so that nothing typed in one
        // round carries over into the next.
        KeldConDetailsDlg details(nullptr);
        details.SetProfile(*office);
        details.show();
        // A click toggles the box, so it is made just when the loaded state differs from the one
        // wanted.
        if (details.ui.checkBoxEnableAutologonMode->isChecked() != c.autologon)
            details.ui.checkBoxEnableAutologonMode->click();
        EXPECT_EQ(details.ui.lineEditPassword->isEnabled(), c.autologon);
        details.ui.lineEditUserName->setText(c.user);
        details.ui.lineEditPassword->setText(c.password);
        details.ui.lineEditServerIP->setText(c.server);
        ClickOk(details, details.ui.buttonBox);
        if (c.warning.isEmpty()) {
            EXPECT_EQ(details.result(), QDialog::Accepted);
            EXPECT_TRUE(prompt_.boxes.empty());
            EXPECT_EQ(details.Profile().server_address, c.server_address);
            EXPECT_EQ(details.Profile().autologon, c.autologon ? 1 : 0);
            EXPECT_EQ(details.Profile().password, c.password);
        } else {
            EXPECT_TRUE(details.isVisible());
            ASSERT_EQ(prompt_.boxes.size(), 1u);
            EXPECT_EQ(prompt_.boxes[0].text, c.warning);
        }
    }
}

// Loads two connections into the same dialog, one after the other. The second load has to undo
// what the first one hid or disabled.
TEST_F(KeldConSettingsTest, DetailsShowTheAutomaticServerAndTheProgramFieldsByTheConnection) {
    devsim::SimDevice device = P420();
    // Set before Start, so that the record already holds the program start when its profiles are
    // read.
    device.profiles[2].fields.start_program = true;
    Start(device);
    KeldProfile* automatic = nullptr;
    KeldProfile* spare = nullptr;
    ASSERT_TRUE(record_->GetProfile(0, automatic));
    ASSERT_TRUE(record_->GetProfile(2, spare));
    KeldConDetailsDlg details(nullptr);
    details.SetProfile(*automatic);
    // The dialog is not shown in this test, so isVisible would be false for each widget;
    // isVisibleTo tells whether it would appear along with the dialog.
    EXPECT_FALSE(details.ui.lineEditServerIP->isVisibleTo(&details));
    EXPECT_TRUE(details.ui.labelDetectedAutomatically->isVisibleTo(&details));
    EXPECT_TRUE(details.ui.radioButtonDesktop->isChecked());
    EXPECT_FALSE(details.ui.lineEditProgram->isEnabled());

    details.SetProfile(*spare);
    EXPECT_TRUE(details.ui.lineEditServerIP->isVisibleTo(&details));
    EXPECT_FALSE(details.ui.labelDetectedAutomatically->isVisibleTo(&details));
    EXPECT_TRUE(details.ui.radioButtonStartProgram->isChecked());
    EXPECT_EQ(details.ui.lineEditProgram->text(), "/usr/bin/xterm");
    // Choosing the desktop by hand must disable the program fields just as loading a desktop
    // connection does.
    details.ui.radioButtonDesktop->click();
    EXPECT_FALSE(details.ui.lineEditFolder->isEnabled());
    EXPECT_FALSE(details.ui.pushButtonBrowse->isEnabled());
}

// The console's own boxes (no scripted answerer): a name with markup is
// shown as it stands, and the button pressed is the answer.
TEST(ConsoleBoxText, NamesInBoxesAreShownAsPlainText) {
    ConsoleTestApp();
    // Starts with a value the test does not accept, so it fails as well if no box ever opens.
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
    // Registered first, because Question does not return until a button is pressed. Yes is pressed
    // while No is the default, so the answer must come from the click.
    AnswerNextDialog<QMessageBox>([&](QMessageBox& box) {
        format = box.textFormat();
        default_button = box.standardButton(box.defaultButton());
        box.button(QMessageBox::Yes)->click();
    });
    const auto answer = ConsoleBox::Question(nullptr, "Profile with name \"<img src=x>\" already exists.",
                                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(default_button, QMessageBox::No);
    EXPECT_EQ(answer, QMessageBox::Yes);
}

}  // namespace

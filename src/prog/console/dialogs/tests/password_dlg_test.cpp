/*
 * Drives both password dialogs by key and mouse events and checks what the opener gets from them.
 * The fixture lends its own settings object to the administrator form and records the warning
 * boxes. The cases cover the 16-byte block, the refused entries, the start state taken from a
 * device or the settings, and the wiping on destruction. Device records are declared before the
 * dialogs that use them, so the dialog is destroyed first.
 */
#include "console/core/console_settings.h"
#include "console/dialogs/ask_password_dlg.h"
#include "console/dialogs/set_password_dlg.h"
#include "console_test_app.h"

#include "clientlib/qt/device_record.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

using Info = std::array<std::uint8_t, kKeldInfoReplySize>;

// Built from the whole range and not as a C string, so zero bytes count and a comparison covers
// all 16 bytes.
std::string BlockText(const SetupPasswordBlock& block) { return std::string(block.begin(), block.end()); }

// A device record with its password protection on or off and its setup
// password field.
struct DeviceRecord {
    // Pads the password as devices do: "abc" becomes "abc" and 13 stops. It must not be longer
    // than 16 characters, since memcpy takes its full length.
    DeviceRecord(bool protection_on, const char* password) {
        Info info{};
        device = new KeldDev(std::span<const std::uint8_t, kKeldInfoReplySize>(info), nullptr);
        std::uint8_t field[kKeldSetupPasswordSize];
        std::memset(field, '.', sizeof field);
        std::memcpy(field, password, std::strlen(password));
        // Here 1 means protection on, while the info reply the dialog reads has a field for
        // protection being off.
        const std::uint32_t protect = protection_on ? 1 : 0;
        device->SetPasswordSettings(&protect, field, nullptr);
    }
    // Gives back the reference held since the record was created; the dialog's own pair of AddRef
    // and Release is balanced.
    ~DeviceRecord() { device->Release(); }
    KeldDev* device;
};

// Gives each test fresh settings and an empty list of boxes, with the application in place before
// any widget is made.
class PasswordDialogTest : public ::testing::Test {
protected:
    PasswordDialogTest() {
        ConsoleTestApp();
        SetAdminPasswordSettings(&settings_);
    }
    // The dialogs' settings pointer is global, and settings_ dies with the fixture, so the pointer
    // must not outlast it.
    ~PasswordDialogTest() override { SetAdminPasswordSettings(nullptr); }

    // Types like a keyboard; keyClicks knows only ASCII keys.
    static void Retype(QLineEdit* edit, const QString& text) {
        // Drops the start text first, so the result is what was typed and not an addition to it.
        edit->clear();
        for (const QChar c : text) {
            if (c.unicode() < 128) {
                QTest::keyClick(edit, c.toLatin1());
                continue;
            }
            // Carries the character as the event's text, which is what a line edit inserts.
            // sendEvent returns after delivery, so an event on the stack is enough.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
        }
    }
    static void Click(QDialogButtonBox* box, QDialogButtonBox::StandardButton which) {
        QTest::mouseClick(box->button(which), Qt::LeftButton);
    }
    // Ends by clicking OK, so the dialog is either closed or has shown a warning on return. The
    // entries must be enabled beforehand, or the keys do not reach them.
    void EnterBoth(SetPasswordDlg& dialog, const QString& first, const QString& second) {
        dialog.show();
        Retype(dialog.ui.lineEditPassword1, first);
        Retype(dialog.ui.lineEditPassword2, second);
        Click(dialog.ui.buttonBox, QDialogButtonBox::Ok);
    }

    HvConsoleSettings settings_;
    // Records the boxes the dialogs would show, with kind, parent and text, so that a test can
    // count and compare them.
    ScriptedPrompt prompt_;
};

// The block is written out in full, all 16 characters with its padding.
struct BlockCase {
    const char* name;
    QString typed;
    std::string block;
};

// Follows typed text through the device form into the block: a stop or blank ends the password, a
// leading blank leaves only padding, and 16 characters fill the block exactly.
TEST_F(PasswordDialogTest, DeviceFormPadsTheBlockAndCutsAtBlankOrStop) {
    const BlockCase cases[] = {
        {"stop", "abcdef.xyz", "abcdef.........."},
        {"leading blank", " abc", "................"},
        {"inner blank", "ab cd", "ab.............."},
        {"sixteen", "0123456789abcdef", "0123456789abcdef"},
        {"seventeenth refused", "0123456789abcdefg", "0123456789abcdef"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetPasswordDlg dialog(nullptr, nullptr, false);
        EXPECT_EQ(BlockText(dialog.GetSetupPassword()), std::string(16, '\0'));
        // Clicks near the corner, where the box itself is; the default point is the widget's
        // centre, which in a wide widget can miss both box and label.
        QTest::mouseClick(dialog.ui.checkBoxEnablePassword, Qt::LeftButton, {}, QPoint(4, 4));
        ASSERT_TRUE(dialog.ui.groupBoxNewPassword->isEnabled());
        EnterBoth(dialog, c.typed, c.typed);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // The entry field itself refuses the seventeenth character, so the block's own limit is
        // not what cuts it.
        EXPECT_LE(dialog.ui.lineEditPassword1->text().size(), 16);
        EXPECT_EQ(BlockText(dialog.GetSetupPassword()), c.block);
        EXPECT_TRUE(prompt_.boxes.empty());
    }
}

// The flag tells whether the dialog itself empties both entries, which it does only when they
// differ.
struct RefusalCase {
    const char* name;
    QString first;
    QString second;
    QString warning;
    bool emptied;
};

// Every refusal must leave one warning, an open dialog and an untouched block.
TEST_F(PasswordDialogTest, RefusedEntriesWarnOnceAndKeepTheDialogOpen) {
    // The accented letter has code 233: it would fit in one Latin-1 byte but lies above 127. The
    // mismatch differs only in the case of the last letter, so the comparison must be
    // case-sensitive.
    const RefusalCase cases[] = {
        {"empty", "", "", "Password cannot be empty.", false},
        {"accented", QString::fromUtf8("caf\xc3\xa9"), QString::fromUtf8("caf\xc3\xa9"),
         "Password must contain only ASCII characters.", false},
        {"mismatch", "secret", "secreT",
         "The passwords you typed do not match. Please retype the new password in both boxes.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The list is shared by all turns of the loop; without this the count of one would fail
        // from the second case on.
        prompt_.boxes.clear();
        // With protection on the check box starts checked, so the entries can be typed into
        // without a click.
        DeviceRecord record(true, "old");
        SetPasswordDlg dialog(nullptr, record.device, false);
        EnterBoth(dialog, c.first, c.second);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        // Stops the test before the lines below index into an empty list.
        ASSERT_EQ(prompt_.boxes.size(), 1u);
        EXPECT_EQ(prompt_.boxes[0].kind, BoxKind::kWarning);
        EXPECT_EQ(prompt_.boxes[0].parent, &dialog);
        EXPECT_EQ(prompt_.boxes[0].text, c.warning);
        // In the empty case the field is empty because nothing was typed, not because the dialog
        // wiped it.
        EXPECT_EQ(dialog.ui.lineEditPassword1->text().isEmpty(), c.emptied || c.first.isEmpty());
        EXPECT_EQ(dialog.ui.lineEditPassword2->text().isEmpty(), c.emptied || c.second.isEmpty());
        EXPECT_EQ(BlockText(dialog.GetSetupPassword()), std::string(16, '\0'));
    }
}

// Checks both start states of the device form, then what OK hands over when nothing was typed.
TEST_F(PasswordDialogTest, DeviceFormStartsFromTheDevicesProtection) {
    {
        DeviceRecord record(false, "");
        SetPasswordDlg dialog(nullptr, record.device, true);  // a device wins over admin
        EXPECT_EQ(dialog.windowTitle(), "Device Setup Password");
        EXPECT_FALSE(dialog.ui.checkBoxEnablePassword->isChecked());
        EXPECT_FALSE(dialog.ui.groupBoxNewPassword->isEnabled());
        dialog.show();
        // Clicked on and off again, so the entries must follow the box both ways and the form ends
        // as it began, unprotected.
        QTest::mouseClick(dialog.ui.checkBoxEnablePassword, Qt::LeftButton, {}, QPoint(4, 4));
        EXPECT_TRUE(dialog.ui.groupBoxNewPassword->isEnabled());
        QTest::mouseClick(dialog.ui.checkBoxEnablePassword, Qt::LeftButton, {}, QPoint(4, 4));
        EXPECT_FALSE(dialog.ui.groupBoxNewPassword->isEnabled());
        // Protection switched off still hands over a block, and leaves the
        // administrator password alone.
        settings_.Admin = "keep";
        Click(dialog.ui.buttonBox, QDialogButtonBox::Ok);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // The entries are empty and unchecked here, so the block holds nothing but padding, which
        // differs from the all-zero block of a dialog not accepted.
        EXPECT_EQ(BlockText(dialog.GetSetupPassword()), std::string(16, '.'));
        EXPECT_EQ(settings_.Admin, "keep");
    }
    {
        DeviceRecord record(true, "abc");
        SetPasswordDlg dialog(nullptr, record.device, false);
        EXPECT_TRUE(dialog.ui.checkBoxEnablePassword->isChecked());
        EXPECT_TRUE(dialog.ui.groupBoxNewPassword->isEnabled());
        // The padding is gone from the entry; the 13 stops of the record's field do not show.
        EXPECT_EQ(dialog.ui.lineEditPassword1->text(), "abc");
        EXPECT_EQ(dialog.ui.lineEditPassword2->text(), "abc");
        // OK without typing must give back the same block the device had.
        Click(dialog.ui.buttonBox, QDialogButtonBox::Ok);
        EXPECT_EQ(BlockText(dialog.GetSetupPassword()), "abc.............");
    }
}

// Three dialogs run one after another on the same settings, each starting from what the last one
// left: "secret" kept by Cancel, then cleared, then set anew.
TEST_F(PasswordDialogTest, AdministratorFormEditsAdmin) {
    settings_.Admin = "secret";
    {
        SetPasswordDlg dialog(nullptr, nullptr, true);
        EXPECT_EQ(dialog.windowTitle(), "Administrator Password");
        EXPECT_TRUE(dialog.ui.checkBoxEnablePassword->isChecked());
        EXPECT_EQ(dialog.ui.lineEditPassword1->text(), "secret");
        dialog.show();
        // Only the first entry changes, so the two differ; Cancel closes without checking them or
        // storing anything.
        Retype(dialog.ui.lineEditPassword1, "changed");
        Click(dialog.ui.buttonBox, QDialogButtonBox::Cancel);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(settings_.Admin, "secret");
    }
    {
        SetPasswordDlg dialog(nullptr, nullptr, true);
        dialog.show();
        // Switching the box off leaves "secret" in the entries, yet OK must store an empty
        // password.
        QTest::mouseClick(dialog.ui.checkBoxEnablePassword, Qt::LeftButton, {}, QPoint(4, 4));
        EXPECT_FALSE(dialog.ui.groupBoxNewPassword->isEnabled());
        Click(dialog.ui.buttonBox, QDialogButtonBox::Ok);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(settings_.Admin, "");
        // The administrator form writes to the settings only, so the block stays zero even after
        // acceptance.
        EXPECT_EQ(BlockText(dialog.GetSetupPassword()), std::string(16, '\0'));
    }
    {
        SetPasswordDlg dialog(nullptr, nullptr, true);
        EXPECT_FALSE(dialog.ui.checkBoxEnablePassword->isChecked());
        EXPECT_FALSE(dialog.ui.groupBoxNewPassword->isEnabled());
        dialog.show();
        QTest::mouseClick(dialog.ui.checkBoxEnablePassword, Qt::LeftButton, {}, QPoint(4, 4));
        // The blank must survive: the administrator password is stored as typed, while a block
        // would be cut at it.
        EnterBoth(dialog, "new one", "new one");
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    // The stored value outlives the dialog and its wiped entries.
    EXPECT_EQ(settings_.Admin, "new one");
}

// Checks both sides of the wipe: the block inside the dialog is zeroed, and a string the opener
// took earlier keeps its text.
TEST_F(PasswordDialogTest, DestructionWipesTheBlockButNotAnOpenersCopy) {
    QString kept;
    // The test owns the memory, so the bytes of the block can still be looked at once the dialog
    // in it is destroyed.
    alignas(SetPasswordDlg) unsigned char storage[sizeof(SetPasswordDlg)];
    auto* dialog = new (storage) SetPasswordDlg(nullptr, nullptr, false);
    dialog->show();
    QTest::mouseClick(dialog->ui.checkBoxEnablePassword, Qt::LeftButton, {}, QPoint(4, 4));
    EnterBoth(*dialog, "hidden", "hidden");
    ASSERT_EQ(BlockText(dialog->GetSetupPassword()), "hidden..........");
    // QString shares its buffer on copying, so a wipe that wrote into a shared buffer would spoil
    // this string as well.
    kept = dialog->ui.lineEditPassword1->text();
    // The offset is worked out while the dialog lives, as the getter may not be called afterwards.
    const std::ptrdiff_t at = reinterpret_cast<const unsigned char*>(dialog->GetSetupPassword().data()) - storage;
    // Called by hand because the object was placed in the array; delete would try to free memory
    // that was never allocated.
    dialog->~SetPasswordDlg();
    EXPECT_EQ(std::string(storage + at, storage + at + kKeldSetupPasswordSize), std::string(16, '\0'));
    EXPECT_EQ(kept, "hidden");
}

// The prompt returns the entry unchanged: an empty one is accepted, and a blank or stop does not
// cut it as in a block. Only the field's limit of 16 characters applies.
TEST_F(PasswordDialogTest, AskPasswordGivesTheEntryAsTyped) {
    struct Case {
        const char* name;
        QString typed;
        QString entry;
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"blank inside", "a b.c", "a b.c"},
        {"seventeenth refused", "0123456789abcdefg", "0123456789abcdef"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto dialog =
            std::make_unique<AskPasswordDlg>(nullptr, "Device Password", "Password is required for device: <b>lab</b>");
        dialog->show();
        QTest::keyClicks(dialog->ui.lineEditPassword, c.typed);
        QTest::mouseClick(dialog->ui.buttonBox->button(QDialogButtonBox::Ok), Qt::LeftButton);
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        // Taken before the dialog goes and compared afterwards, so the case also fails if the
        // destructor's wipe reaches the opener's copy.
        const QString entry = dialog->ui.lineEditPassword->text();
        dialog.reset();
        EXPECT_EQ(entry, c.entry);
    }
}

// The device name holds markup on purpose: in a rich text label the tags would vanish and the name
// would turn bold.
TEST_F(PasswordDialogTest, AskPasswordShowsItsTextsAndADeviceNameAsPlainText) {
    AskPasswordDlg dialog(nullptr, "Device Password", "Password is required for device: <b>lab</b>");
    EXPECT_EQ(dialog.windowTitle(), "Device Password");
    EXPECT_EQ(dialog.ui.labelEnterPassword->text(), "Enter password:");
    EXPECT_EQ(dialog.ui.labelInfoText->textFormat(), Qt::PlainText);
    EXPECT_EQ(dialog.ui.lineEditPassword->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
    // A null pixmap would mean that the image path was not found.
    EXPECT_FALSE(dialog.ui.labelPicture->pixmap(Qt::ReturnByValue).isNull());
    dialog.show();
    // Something is typed before Cancel, so the rejection does not depend on an empty entry.
    QTest::keyClicks(dialog.ui.lineEditPassword, "x");
    QTest::mouseClick(dialog.ui.buttonBox->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

}  // namespace

/*
 * Opens each of the four dialogs in turn, grabs it to a PNG and checks that it has a fixed size,
 * was really painted and shows one text typical of it.
 */
#include "console/dialogs/ask_password_dlg.h"
#include "console/dialogs/resolution_dlg.h"
#include "console/dialogs/send_admin_message.h"
#include "console/dialogs/set_password_dlg.h"
#include "console_test_app.h"
#include "visible_texts.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A factory rather than a finished dialog, so that only one dialog exists at a time, made within
// its own turn of the loop.
struct PngCase {
    const char* file;
    std::function<std::unique_ptr<QDialog>()> make;
    QString key_text;
};

TEST(DialogPngTest, EachDialogGrabsAtItsFixedSizeWithItsTexts) {
    ConsoleTestApp();
    const PngCase cases[] = {
        {"ask_password_dlg",
         [] {
             return std::make_unique<AskPasswordDlg>(nullptr, "Administrator Password",
                                                     "Password is required to open console.");
         },
         "Enter password:"},
        {"set_password_dlg", [] { return std::make_unique<SetPasswordDlg>(nullptr, nullptr, false); },
         "Enable password"},
        {"send_admin_message", [] { return std::make_unique<SendAdminMessage>(nullptr, "session 1"); }, "Message:"},
        {"resolution_dlg",
         [] {
             auto dialog = std::make_unique<ResolutionDlg>();
             // Mode 5 preselects 1440 x 900, and 0x11 is the first station of the first card.
             dialog->FillModes(5, 0x11);
             return dialog;
         },
         "Card Settings"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto dialog = c.make();
        dialog->show();
        EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize()) << "not a fixed size";
        const QImage image = GrabToPng(*dialog, c.file);
        // Stops the test here, as the size and colour checks below need an image.
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), dialog->maximumSize());
        // A blank window would have only a few colours; more than four show that its contents were
        // drawn.
        EXPECT_GT(ColourCount(image, image.rect()), 4);
        EXPECT_TRUE(VisibleTexts(*dialog).contains(c.key_text)) << VisibleTexts(*dialog).join('|').toStdString();
    }
}

}  // namespace

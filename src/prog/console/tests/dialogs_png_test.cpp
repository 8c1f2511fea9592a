/*
 * Builds each listed dialog, shows it, grabs it to an image and checks its size, colours and
 * texts. A table row gives the image name, a factory and one text that must appear; VisibleTexts
 * collects the texts from the widget tree.
 */
#include "console/ask_password_dlg.h"
#include "console/resolution_dlg.h"
#include "console/send_admin_message.h"
#include "console/set_password_dlg.h"
#include "console_test_app.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Every text a person sees in the widget tree of `root`.
QStringList VisibleTexts(const QWidget& root) {
    QStringList texts;
    for (const auto* widget : root.findChildren<QWidget*>()) {
        // isVisibleTo leaves out children hidden within the tree, whether or not the root itself
        // is on screen.
        if (!widget->isVisibleTo(&root)) continue;
        if (const auto* label = qobject_cast<const QLabel*>(widget)) texts << label->text();
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) texts << button->text();
        if (const auto* group = qobject_cast<const QGroupBox*>(widget)) texts << group->title();
    }
    return texts;
}

struct PngCase {
    const char* file;
    // A factory, not a dialog: widgets may be built only once the application object exists, which
    // the test sees to first.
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
             dialog->FillModes(5, 0x11);
             return dialog;
         },
         "Card Settings"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto dialog = c.make();
        dialog->show();
        // Equal limits are how Qt fixes a size, so the maximum also serves as the expected image
        // size below.
        EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize()) << "not a fixed size";
        const QImage image = GrabToPng(*dialog, c.file);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), dialog->maximumSize());
        // An unpainted dialog would give an image of few colours.
        EXPECT_GT(ColourCount(image, image.rect()), 4);
        // contains() compares whole entries, so the key text must be one widget's full text.
        EXPECT_TRUE(VisibleTexts(*dialog).contains(c.key_text)) << VisibleTexts(*dialog).join('|').toStdString();
    }
}

}  // namespace

// Pictures of the command sender, the firmware updater and its selector,
// grabbed offscreen at their fixed sizes, with their key texts on show.
#include "console/commands/firmware_file_selector.h"
#include "console/commands/p_series_firmware_updater.h"
#include "console/commands/sender.h"
#include "console_test_app.h"
#include "temp_dir.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Every text a person sees in the widget tree of `root`.
QStringList ShownTexts(const QWidget& root) {
    // The title belongs to the root itself, which findChildren does not return, so it is added
    // first.
    QStringList texts{root.windowTitle()};
    for (const auto* widget : root.findChildren<QWidget*>()) {
        // Asks whether the widget would show along with the root, so deliberately hidden children
        // drop out whatever the root's own state.
        if (!widget->isVisibleTo(&root)) continue;
        if (const auto* label = qobject_cast<const QLabel*>(widget)) texts << label->text();
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) texts << button->text();
        if (const auto* group = qobject_cast<const QGroupBox*>(widget)) texts << group->title();
        if (const auto* tree = qobject_cast<const QTreeWidget*>(widget)) {
            texts << tree->headerItem()->text(0);
            // Rows are items, not widgets, so the loop over child widgets would miss them.
            for (int at = 0; at < tree->topLevelItemCount(); ++at) texts << tree->topLevelItem(at)->text(0);
        }
    }
    return texts;
}

struct PngCase {
    const char* file;
    // A function rather than a finished dialog, so each dialog is built when its turn comes, after
    // the application and the boot folder are ready.
    std::function<std::unique_ptr<QDialog>()> make;
    QSize size;
    QStringList key_texts;
};

// Shows each dialog, grabs it, and checks its size, that something was drawn, and its texts.
TEST(SenderPngTest, EachDialogGrabsAtItsFixedSizeWithItsTexts) {
    ConsoleTestApp();
    ScriptedPrompt prompt;
    TempDir boot;
    write_text(boot.File("p610_FW_ver_2.1.15.tar.gz"), "image");
    write_text(boot.File("Z610_FW_ver_1.3.2.tar.gz"), "image");
    const QString boot_folder = QString::fromStdString(boot.Path());
    // The key texts need not be complete: the test looks for each of them among the shown texts
    // and accepts extra ones.
    const PngCase cases[] = {
        {"sender-dialog",
         [] { return std::make_unique<Sender>(nullptr); },
         {300, 70},
         {"Device Update", "Please wait while updating device..."}},
        {"sender-firmware-updater",
         [] { return std::make_unique<PSeriesFirmwareUpdater>(nullptr, QList<KeldDev*>{}); },
         {400, 230},
         {"P-Series P610 Device Firmware Updater", "Latest firmware", "Selected firmware", "Firmware Selection",
          "Host name:", "User name:", "Password:", "File name:", "Select..."}},
        {"sender-firmware-selector",
         [&] { return std::make_unique<FirmwareFileSelector>(nullptr, 300, boot_folder); },
         {300, 300},
         {"Firmware File Selector", "File name", "p610_FW_ver_2.1.15.tar.gz", "Z610_FW_ver_1.3.2.tar.gz"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto dialog = c.make();
        dialog->show();
        // Equal minimum and maximum sizes are how Qt fixes a widget's size.
        EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize()) << "not a fixed size";
        EXPECT_EQ(dialog->size(), c.size);
        const QImage image = GrabToPng(*dialog, c.file);
        ASSERT_FALSE(image.isNull());
        // The image is measured in device pixels, so this also requires a scale of 1: at 2, a 300
        // by 70 dialog would give 600 by 140.
        EXPECT_EQ(image.size(), c.size);
        // A dialog that painted nothing but its background would have the right size and still
        // fail here.
        EXPECT_GT(ColourCount(image, image.rect()), 1) << "one flat colour";
        const QStringList shown = ShownTexts(*dialog);
        for (const QString& text : c.key_texts) EXPECT_TRUE(shown.contains(text)) << text.toStdString();
        dialog->close();
    }
}

}  // namespace

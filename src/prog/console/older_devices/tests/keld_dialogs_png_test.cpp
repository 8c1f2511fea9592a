// The older-device overview and its dialogs grabbed offscreen at their
// fixed sizes, and the overview's group line probed at both ends.
#include "console/older_devices/keld_con_details_dlg.h"
#include "console/older_devices/keld_con_settings_dlg.h"
#include "console/older_devices/keld_info.h"
#include "console/older_devices/keld_net_settings_dlg.h"
#include "console/older_devices/view_item_delegate.h"
#include "console/profiles/list_view_profiles.h"
#include "keld_dialogs_fixture.h"
#include "visible_texts.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

using namespace keld_test;

// Tree rows count as seen texts too.
QStringList TreeRows(const QWidget& widget) {
    // Any other widget gives an empty list, so the function can be handed widgets of every kind.
    const auto* tree = qobject_cast<const QTreeWidget*>(&widget);
    return tree ? OverviewRows(*tree) : QStringList();
}

class KeldDialogsPng : public KeldDeviceTest {};

TEST_F(KeldDialogsPng, EachDialogGrabsAtItsFixedSizeWithItsTexts) {
    Start(P420());
    ListViewProfiles profiles("/var/opt/halvermoot/no-profiles.xml");
    KeldProfile* office = nullptr;
    ASSERT_TRUE(record_->GetProfile(1, office));
    struct Case {
        const char* file;
        std::function<std::unique_ptr<QDialog>()> make;
        QSize size;
        QStringList key_texts;
    };
    // The makers capture the local variables by reference and run inside the loop below, while the
    // profile list and the "Office" connection still exist.
    const Case cases[] = {
        {"keld_info_device", [&] { return std::make_unique<KeldInfo>(nullptr, record_.get(), nullptr); },
         QSize(600, 400), QStringList{"Setup Password...", "# Device Information", "Device Name: device1"}},
        {"keld_info_profile", [&] { return std::make_unique<KeldInfo>(nullptr, record_.get(), &profiles); },
         QSize(600, 400), QStringList{"Connection Settings...", "# Profile Information", "# Server Settings - Office"}},
        {"keld_net_settings_dlg", [&] { return std::make_unique<KeldNetSettingsDlg>(nullptr, record_.get()); },
         QSize(271, 180), QStringList{"Obtain an IP address automatically", "Default gateway:"}},
        {"keld_con_settings_dlg", [&] { return std::make_unique<KeldConSettingsDlg>(nullptr, record_.get(), nullptr); },
         QSize(360, 214), QStringList{"Device name:", "Auto-connect:", "Device connections:"}},
        {"keld_con_details_dlg",
         [&] {
             auto details = std::make_unique<KeldConDetailsDlg>(nullptr);
             details->SetProfile(*office);
             return details;
         },
         QSize(370, 470), QStringList{"Enable Autologon Mode", "Video Mode settings", "Browse..."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto dialog = c.make();
        dialog->show();
        // Equal minimum and maximum sizes are what stops the user from resizing a dialog.
        EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize()) << "not a fixed size";
        const QImage image = GrabToPng(*dialog, c.file);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), c.size);
        // A blank or nearly empty grab has few colours and would pass the size check alone.
        EXPECT_GT(ColourCount(image, image.rect()), 4);
        const QStringList texts = VisibleTexts(*dialog, TreeRows);
        for (const QString& text : c.key_texts) EXPECT_TRUE(texts.contains(text)) << text.toStdString();
    }
}

TEST_F(KeldDialogsPng, GroupLineFadesFromHighlightToBase) {
    QPalette palette = QApplication::palette();
    // The palette belongs to the whole application, so a copy is kept and put back at the end,
    // after the dialog is gone. Otherwise later tests would draw in these colours.
    const QPalette saved = palette;
    palette.setColor(QPalette::Highlight, QColor(200, 30, 40));
    palette.setColor(QPalette::Base, QColor(250, 250, 250));
    QApplication::setPalette(palette);
    Start(P420());
    {
        KeldInfo info(nullptr, record_.get(), nullptr);
        info.show();
        QTreeWidget* tree = info.ui.treeWidgetInfo;
        const QRect cell = tree->visualRect(tree->model()->index(0, 0));
        const QImage image = GrabToPng(*tree->viewport(), "keld_info_group_line");
        // bottom() is the last pixel row inside the cell, so the line is expected to begin on the
        // row after it.
        const int y = cell.bottom() + 1;
        const int width = cell.right() - cell.left() + 1;
        const QColor left = image.pixelColor(cell.left() + 2, y);
        // The line begins 2 pixels in and is twice as long as the first cell is wide. For a cell
        // from 0 to 99 the width is 100, the left probe is at 2 and the right one at 201, its last
        // pixel.
        const QColor right = image.pixelColor(cell.left() + 2 + 2 * width - 1, y);
        EXPECT_EQ(left, QColor(200, 30, 40));
        // The last pixel may fall short of the end colour, so the three channel differences
        // together may reach 3.
        EXPECT_LE(std::abs(right.red() - 250) + std::abs(right.green() - 250) + std::abs(right.blue() - 250), 3)
            << right.name().toStdString();
        // The second row is probed at its left end, where the colour must match the row above.
        EXPECT_EQ(image.pixelColor(cell.left() + 2, y + 1), left) << "two pixels high";
    }
    QApplication::setPalette(saved);
}

TEST(GradientStepTest, StepsPerChannelInFixedPoint) {
    // Halfway, red rises from 0 and green falls from 255, and both stand at 127.5. Both are
    // expected as 127, so the result is rounded down in either direction. Blue is 100 at both ends
    // and must not move.
    const QColor from(0, 255, 100), to(255, 0, 100);
    EXPECT_EQ(GradientStep(from, to, 0, 10), from);
    EXPECT_EQ(GradientStep(from, to, 5, 10), QColor(127, 127, 100));
    EXPECT_EQ(GradientStep(from, to, 10, 10), to);
}

}  // namespace

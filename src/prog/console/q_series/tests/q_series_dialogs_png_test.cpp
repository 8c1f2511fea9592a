// Grabs of the card and station dialogs, filled from the station API
// stand-in: their fixed sizes, not one flat colour, and their key texts.
#include "console/q_series/q_series_card_settings.h"
#include "console/q_series/q_series_station_settings.h"
#include "console_test_app.h"
#include "q_series_station_standin.h"
#include "visible_texts.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

TEST(QSeriesDialogPng, EachDialogGrabsAtItsFixedSizeWithItsTexts) {
    ConsoleTestApp();
    // Declared before the dialog pointer further down, so it is still there when the dialog is
    // destroyed.
    QSeriesStationStandin api;
    api.modes = {make_display_mode(800, 600, 16, 60), make_display_mode(1024, 768, 16, 60)};
    api.current = api.modes[1];
    api.auto_login = true;
    api.auto_login_user = "alice";
    api.program = "/usr/bin/xterm";
    api.keyboard[0] = true;

    const struct {
        const char* file;
        // An empty function means that the case looks again at the dialog the previous case made,
        // so such an entry cannot come first in the table.
        std::function<std::unique_ptr<QDialog>()> make;
        QString key_text;
    } cases[] = {
        {"q_series_card_settings",
         [&] {
             auto dialog = std::make_unique<QSeriesCardSettings>(nullptr, &api);
             dialog->FillModes(0x21);
             return dialog;
         },
         "Display resolution"},
        {"q_series_station_settings",
         [&] {
             auto dialog = std::make_unique<QSeriesStationSettings>(nullptr, &api);
             dialog->Fill(0x21);
             return dialog;
         },
         "Auto logon"},
        {"q_series_station_settings", nullptr, "Initial keyboard state"},
    };
    // Lives outside the loop so that the third case can check a second key text on the station
    // dialog built by the second case.
    std::unique_ptr<QDialog> dialog;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        if (c.make) {
            dialog = c.make();
            dialog->show();
        }
        // Qt fixes a widget's size by making its minimum and maximum equal, so either one gives
        // the size the image must have.
        const QSize fixed = dialog->minimumSize();
        EXPECT_EQ(fixed, dialog->maximumSize()) << "a fixed size";
        const QImage image = GrabToPng(*dialog, c.file);
        EXPECT_EQ(image.size(), fixed);
        // An unpainted or flat grab would have only a colour or two; more than four shows that
        // text and controls were drawn.
        EXPECT_GT(ColourCount(image, image.rect()), 4);
        EXPECT_TRUE(VisibleTexts(*dialog).contains(c.key_text)) << VisibleTexts(*dialog).join("|").toStdString();
    }
    // The last dialog must be gone before the check, so that text buffers let go during its
    // destruction are counted as well.
    dialog.reset();
    EXPECT_TRUE(wipe_watch::Unwiped().empty());
}

}  // namespace

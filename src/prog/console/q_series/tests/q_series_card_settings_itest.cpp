// The card dialog filled through the real station client, under Xvfb with
// the real hvltsd on the sandbox's private bus: the seven modes of the
// cards, each with the refresh rate the X server reports.
#include "console/q_series/q_series_card_settings.h"
#include "console_itest_host.h"
#include "console_sandbox.h"
#include "console_test_app.h"
#include "station_client.h"
#include "x_rate_probe.h"

#include <gtest/gtest.h>

#include <QComboBox>

#include <optional>

using namespace console_test;

namespace {

constexpr int kDisplay = 7;

TEST(CardSettingsOnDaemon, ListsTheSevenModesWithTheDisplaysRate) {
    ConsoleHost host;
    ASSERT_TRUE(host.StartXvfb(kDisplay));
    ASSERT_TRUE(host.StartDaemon());
    const int status = RunWindow(
        host.box,
        [] {
            // Xvfb may or may not report a non-zero rate: the test reads its own.
            std::optional<int> rate;
            ASSERT_TRUE(hvtest::wait_until([&] { return (rate = read_refresh_rate(":7")).has_value(); },
                                           std::chrono::seconds(20)));
            HvStationClient station;
            QSeriesCardSettings dialog(nullptr, &station);
            dialog.FillModes(0x11);
            const QComboBox* combo = dialog.Form().comboBoxDisplayResolution;
            EXPECT_TRUE(combo->isEnabled());
            const QStringList sizes = {"800 by 600",   "1024 by 768", "1280 by 720", "1280 by 800",
                                       "1280 by 1024", "1440 by 900", "1360 by 768"};
            ASSERT_EQ(combo->count(), sizes.size());
            for (int index = 0; index < combo->count(); ++index)
                EXPECT_EQ(combo->itemText(index), QString("%1, 16 bit, %2 Hertz").arg(sizes[index]).arg(*rate));
        },
        {"DISPLAY=:7"});
    EXPECT_EQ(status, 0);
}

}  // namespace

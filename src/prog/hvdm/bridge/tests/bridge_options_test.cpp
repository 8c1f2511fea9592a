/*
 * Feeds a table of command lines to ParseBridgeOptions and compares the outcome with what each row
 * expects. A row holds just the arguments after the program name; the loop puts a name in front,
 * parses, and joins the arguments into a line that labels a failure. An accepted row must yield
 * the station and the keyboard choice, a refused one must leave a text in error.
 */
#include "bridge_options.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(BridgeOptions, TakesAStationAndALocalDisplayOnly) {
    struct Case {
        std::vector<const char*> args;
        bool ok;
        uint32_t station;
        // Rows that leave this out expect true, so without --keyboard the parser has to choose
        // relaying.
        bool relay_keyboard = true;
    } cases[] = {
        {{"--station", "5001", "--display", ":100"}, true, 5001},
        {{"--display", ":7", "--station", "4294967295"}, true, 4294967295u},
        {{"--station", "0", "--display", ":100"}, false, 0},
        {{"--station", "4294967296", "--display", ":100"}, false, 0},
        {{"--station", "-5", "--display", ":100"}, false, 0},
        {{"--station", "12x", "--display", ":100"}, false, 0},
        {{"--station", "5001", "--display", "otherhost:0"}, false, 0},
        {{"--station", "5001", "--display", ":1.0"}, false, 0},
        {{"--station", "5001", "--display", ":"}, false, 0},
        {{"--station", "5001"}, false, 0},
        {{"--station", "5001", "--display"}, false, 0},
        {{"--station", "5001", "--display", ":1", "--verbose", "1"}, false, 0},
        {{"--station", "5001", "--display", ":1", "--keyboard", "driver"}, true, 5001, false},
        {{"--station", "5001", "--display", ":1", "--keyboard", "relay"}, true, 5001, true},
        {{"--station", "5001", "--display", ":1", "--keyboard", "none"}, false, 0},
        {{"--station", "5001", "--display", ":1", "--keyboard"}, false, 0},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"hv-displaybridge"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string error;
        std::optional<BridgeOptions> options = ParseBridgeOptions(static_cast<int>(argv.size()), argv.data(), &error);
        std::string line;
        for (const char* arg : c.args) line += std::string(arg) + " ";
        // Fatal on a mismatch, because the lines below dereference options whenever the row
        // expects success.
        ASSERT_EQ(options.has_value(), c.ok) << line;
        if (c.ok) {
            EXPECT_EQ(options->station, c.station) << line;
            EXPECT_EQ(options->relay_keyboard, c.relay_keyboard) << line;
        } else
            EXPECT_FALSE(error.empty()) << line;
    }
}

}  // namespace

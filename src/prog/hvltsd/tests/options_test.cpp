#include "options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sys/log.h"

namespace {

DaemonOptions parse(std::vector<std::string> args) {
    std::vector<char*> argv;
    static std::string program = "hvltsd";
    argv.push_back(program.data());
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    return parse_daemon_options(static_cast<int>(argv.size() - 1), argv.data());
}

TEST(DaemonOptions, LogThresholdTable) {
    struct Case {
        std::vector<std::string> args;
        bool foreground;
        int threshold;
    };
    const Case cases[] = {
        {{}, false, LOG_LEVEL_INFO},
        {{"-v"}, false, LOG_LEVEL_VERBOSE},
        {{"-d"}, true, LOG_LEVEL_VERBOSE},
        {{"-v", "-d"}, true, LOG_LEVEL_INFO},
        {{"-vd"}, true, LOG_LEVEL_INFO},
        {{"-v", "-v"}, false, LOG_LEVEL_INFO},
        {{"-x", "-d"}, true, LOG_LEVEL_VERBOSE},  // unknown options are ignored
    };
    for (const Case& c : cases) {
        DaemonOptions options = parse(c.args);
        std::string label = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(options.foreground, c.foreground) << label;
        EXPECT_EQ(log_threshold_for(options), c.threshold) << label << " (" << c.args.size() << " args)";
        EXPECT_FALSE(options.help);
    }
}

TEST(DaemonOptions, HelpStopsTheScan) {
    EXPECT_TRUE(parse({"-h"}).help);
    EXPECT_TRUE(parse({"-v", "-h", "-d"}).help);
}

// A scan that stops inside a group ("-hd" ends at -h) leaves the scanner
// pointing into that argument. The next scan, of another vector, must not
// read on there: the earlier strings are kept alive here so that a scanner
// that does read on finds "d" rather than freed memory.
TEST(DaemonOptions, NextScanForgetsAGroupLeftUnfinished) {
    static char program[] = "hvltsd";
    static char group[] = "-hd";
    char* first[] = {program, group, nullptr};
    ASSERT_TRUE(parse_daemon_options(2, first).help);

    const DaemonOptions next = parse({});
    EXPECT_FALSE(next.foreground);
    EXPECT_EQ(next.verbosity_count, 0);
}

}  // namespace

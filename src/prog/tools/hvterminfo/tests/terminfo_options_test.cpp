/*
 * Parses sample command lines and compares the result with the expected options, or with nothing
 * where the program is to end. Both tests go through parse(), which calls the parser many times in
 * one process and so relies on its restart of getopt.
 */
#include "terminfo_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::optional<TermInfoOptions> parse(std::vector<std::string> args) {
    // Goes in before the pointers are taken, since a later insertion would move the strings under
    // them.
    args.insert(args.begin(), "hvterminfo");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    // Stands for argv[argc], which is null; args.size() leaves it out of the count.
    argv.push_back(nullptr);
    return parse_terminfo_options(static_cast<int>(args.size()), argv.data());
}

TEST(TermInfoOptions, OptionsThatEndTheProgram) {
    // -h is not among the options, and -i and --display lack their value. A valid -v before --help
    // does not save the result.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"--get-uuid"}, {"-h"}, {"-v", "--help"}, {"-x"}, {"-i"}, {"--display"}}) {
        EXPECT_FALSE(parse(args)) << args[0];
    }
}

TEST(TermInfoOptions, ValuesAndDefaults) {
    struct Case {
        std::vector<std::string> args;
        bool verbose;
        std::string address;
        bool address_given;
        std::optional<std::string> filter;
    };
    // An empty -d gives a filter that is present but empty, not an absent one. -vd:5 joins two
    // options, the rest of the word being the value of -d.
    const Case cases[] = {
        {{}, false, "127.0.0.1", false, std::nullopt},
        {{"-v", "-v"}, true, "127.0.0.1", false, std::nullopt},
        {{"--verbose", "stray", "words"}, true, "127.0.0.1", false, std::nullopt},
        {{"-i", "127.0.0.1"}, false, "127.0.0.1", true, std::nullopt},
        {{"--ip=10.1.2.3", "-i", "10.9.9.9"}, false, "10.9.9.9", true, std::nullopt},  // the last counts
        {{"-d", ":1", "--display", ":2"}, false, "127.0.0.1", false, ":2"},
        {{"-d", ""}, false, "127.0.0.1", false, ""},
        {{"-vd:5"}, true, "127.0.0.1", false, ":5"},
    };
    for (const Case& c : cases) {
        const std::optional<TermInfoOptions> options = parse(c.args);
        ASSERT_TRUE(options) << testing::PrintToString(c.args);
        EXPECT_EQ(options->verbose, c.verbose) << testing::PrintToString(c.args);
        EXPECT_EQ(options->address, c.address) << testing::PrintToString(c.args);
        EXPECT_EQ(options->address_given, c.address_given) << testing::PrintToString(c.args);
        EXPECT_EQ(options->display_filter, c.filter) << testing::PrintToString(c.args);
    }
}

}  // namespace

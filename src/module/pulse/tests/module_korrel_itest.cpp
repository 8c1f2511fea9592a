// module-korrel loaded by the test host inside a sandbox whose /dev/log is
// captured: what it loads, with which arguments, what it answers and what it
// logs, for each kind of "HV_SESSION".
#include <syslog.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "build_tree.h"
#include "sandbox.h"

namespace {

using namespace std::chrono_literals;
using hvtest::SyslogRecord;

// The double blanks are part of the text: loads and log lines are compared character for
// character.
constexpr const char* kSinkArgs7 =
    "sink_name=paudio_sink_7  file=/var/tmp/.pa_sound_sink_7.fifo  rate=22050 channels=2";
constexpr const char* kSourceArgs7 =
    "source_name=paudio_source_7 file=/var/tmp/.pa_sound_source_7.fifo file_ctl=/var/tmp/.pa_sound_source_7.ctl "
    "rate=11025 channels=1 format=s32";
constexpr const char* kHostLine = "loading default module for host station";
constexpr const char* kNoDetectLine = "unable to load detect module for host station";
constexpr const char* kInvalidLine = "HV_SESSION is not a decimal station id: taken as the host station";
// The order in which the detection modules are tried. The lines end after the name because these
// loads pass no arguments, and the test host then writes no second tab.
const std::vector<std::string> kDetectOrder = {"load\tmodule-udev-detect", "load\tmodule-hal-detect",
                                               "load\tmodule-detect"};

// One syslog record reduced to what the cases compare. The facility is the same for all of them,
// so RunHost checks it instead.
struct LogLine {
    int severity;
    std::string message;
    bool operator==(const LogLine&) const = default;
};

// Lets a failed comparison of logs print as a severity and a quoted text instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const LogLine& line) {
    return out << line.severity << " \"" << line.message << '"';
}

// What one run of the test host gave. The pid and the result keep their defaults when the host
// never printed them, so a host that ended early cannot pass for one that answered 0.
struct HostRun {
    int pid = -1;
    std::vector<std::string> loads;
    std::optional<int> result;
    std::vector<LogLine> log;
};

// One session text with the host's options and everything expected of the run. The size of the log
// is also the number of lines RunHost waits for, so a case must list every line the module sends.
struct Case {
    const char* name;
    std::optional<std::string> session;  // nullopt: unset
    std::vector<std::string> options;
    int result;
    std::vector<std::string> loads;
    std::vector<LogLine> log;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// All cases share one sandbox, made once for the suite. Its captured log can therefore hold
// records of earlier cases, and each run has to pick out its own by pid.
class ModuleKorrel : public testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() { box_ = new hvtest::Sandbox(); }
    static void TearDownTestSuite() {
        delete box_;
        box_ = nullptr;
    }

    // Runs the host on the module and gathers its `log_lines` lines of the module's log.
    static HostRun RunHost(const std::optional<std::string>& session, const std::vector<std::string>& options,
                           size_t log_lines) {
        // The host takes the module's path only as its last argument, so the options go in
        // between.
        std::vector<std::string> argv = {hvtest::BuildTreePath(PAHOST_PATH)};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(hvtest::BuildTreePath(MODULE_KORREL_PATH));
        hvtest::SpawnOptions spawn;
        // Unset and empty are separate cases: nullopt adds no variable, while an empty text adds
        // "HV_SESSION=".
        if (session) spawn.env.push_back("HV_SESSION=" + *session);
        hvtest::Process host = box_->Run(argv, spawn);
        HostRun run;
        std::istringstream out(host.Stdout());
        // Load lines are kept whole, tabs included, in the order the host wrote them. The other
        // two kinds are cut after their word and blank: "pid 812" from position 4 gives 812,
        // "result 3" from position 7 gives 3.
        for (std::string line; std::getline(out, line);) {
            if (line.starts_with("pid ")) run.pid = std::stoi(line.substr(4));
            if (line.starts_with("load\t")) run.loads.push_back(line);
            if (line.starts_with("result ")) run.result = std::stoi(line.substr(7));
        }
        // Matches on the pid the host printed, so the output has to be parsed before the log is
        // searched.
        const auto mine = [&](const SyslogRecord& r) { return r.ident == "pa-korrel" && r.pid == run.pid; };
        // Sent before the host ended: once the last is in, all are.
        hvtest::wait_until(
            [&] {
                const std::vector<SyslogRecord> log = box_->Log();
                // At least, not exactly: surplus lines end the wait as well and then fail the
                // comparison in the test. Lines that never come cost the full 20 seconds before
                // that comparison reports them.
                return static_cast<size_t>(std::count_if(log.begin(), log.end(), mine)) >= log_lines;
            },
            20s);
        for (const SyslogRecord& record : box_->Log()) {
            if (!mine(record)) continue;
            run.log.push_back({record.severity, record.message});
            // syslog.h defines facilities shifted left by three bits to leave room for the
            // severity: LOG_DAEMON is 24, and 24 >> 3 gives the facility number 3.
            EXPECT_EQ(record.facility, LOG_DAEMON >> 3) << record.raw;
        }
        return run;
    }

    static hvtest::Sandbox* box_;
};

hvtest::Sandbox* ModuleKorrel::box_ = nullptr;

TEST_P(ModuleKorrel, LoadsLogsAndAnswersAsTheStationSays) {
    const Case& c = GetParam();
    const HostRun run = RunHost(c.session, c.options, c.log.size());
    // Without a pid no log record could be matched, so the comparisons below would only mislead.
    ASSERT_GT(run.pid, 0);
    EXPECT_EQ(run.result, c.result);
    EXPECT_EQ(run.loads, c.loads);
    EXPECT_EQ(run.log, c.log);
}

// The first `count` detection loads: 2 gives udev and hal. The count must not exceed the three
// names in kDetectOrder.
std::vector<std::string> detect_until(size_t count) {
    return {kDetectOrder.begin(), kDetectOrder.begin() + static_cast<long>(count)};
}

// The host cases fail one more detection module each time, which shows that the module goes on to
// the next name only after a failure and still answers 0 when all three fail. A terminal's failed
// sink load does not keep the source from being tried. "07" must reach the names and paths as
// written, not as 7. Text that is not a number logs its own line before the usual host line.
// Answers 1, 2 and 3 stand for no module, no core and a negative station, and none of these loads
// anything. The last argument names the tests, so each name must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Sessions, ModuleKorrel,
    testing::Values(
        Case{"Terminal",
             "7",
             {},
             0,
             {std::string("load\tmodule-paudio-sink\t") + kSinkArgs7,
              std::string("load\tmodule-paudio-source\t") + kSourceArgs7},
             {{LOG_INFO, std::string("Load paudio-sink module with args: ") + kSinkArgs7},
              {LOG_INFO, std::string("Load paudio-source module with args: ") + kSourceArgs7}}},
        Case{"TerminalLoadsFail",
             "7",
             {"--fail", "module-paudio-sink", "--fail", "module-paudio-source"},
             0,
             {std::string("load\tmodule-paudio-sink\t") + kSinkArgs7,
              std::string("load\tmodule-paudio-source\t") + kSourceArgs7},
             {{LOG_ERR, "pa_module_load failed on module-paudio-sink"},
              {LOG_ERR, "pa_module_load failed on module-paudio-source"}}},
        Case{"LeadingZeroKept",
             "07",
             {},
             0,
             {"load\tmodule-paudio-sink\tsink_name=paudio_sink_07  file=/var/tmp/.pa_sound_sink_07.fifo  rate=22050 "
              "channels=2",
              "load\tmodule-paudio-source\tsource_name=paudio_source_07 file=/var/tmp/.pa_sound_source_07.fifo "
              "file_ctl=/var/tmp/.pa_sound_source_07.ctl rate=11025 channels=1 format=s32"},
             {{LOG_INFO,
               "Load paudio-sink module with args: sink_name=paudio_sink_07  file=/var/tmp/.pa_sound_sink_07.fifo  "
               "rate=22050 channels=2"},
              {LOG_INFO,
               "Load paudio-source module with args: source_name=paudio_source_07 "
               "file=/var/tmp/.pa_sound_source_07.fifo file_ctl=/var/tmp/.pa_sound_source_07.ctl rate=11025 "
               "channels=1 format=s32"}}},
        Case{"ZeroIsTheHost", "0", {}, 0, detect_until(1), {{LOG_ERR, kHostLine}}},
        Case{"EmptyIsTheHost", "", {"--fail", "module-udev-detect"}, 0, detect_until(2), {{LOG_ERR, kHostLine}}},
        Case{"UnsetIsTheHost",
             std::nullopt,
             {"--fail", "module-udev-detect", "--fail", "module-hal-detect"},
             0,
             detect_until(3),
             {{LOG_ERR, kHostLine}}},
        Case{"NoDetectModule",
             "0",
             {"--fail", "module-udev-detect", "--fail", "module-hal-detect", "--fail", "module-detect"},
             0,
             detect_until(3),
             {{LOG_ERR, kHostLine}, {LOG_ERR, kNoDetectLine}}},
        Case{"NegativeLoadsNothingButSaysSo",
             "-3",
             {},
             3,
             {},
             {{LOG_ERR, "HV_SESSION -3 is negative: no terminal sound devices loaded"}}},
        Case{"ArgumentsInTheTextTakeTheHostCase",
             "7 file=/x",
             {},
             0,
             detect_until(1),
             {{LOG_ERR, kInvalidLine}, {LOG_ERR, kHostLine}}},
        Case{"PathInTheTextTakesTheHostCase",
             "../7",
             {},
             0,
             detect_until(1),
             {{LOG_ERR, kInvalidLine}, {LOG_ERR, kHostLine}}},
        Case{"SignedPlusTakesTheHostCase",
             "+7",
             {},
             0,
             detect_until(1),
             {{LOG_ERR, kInvalidLine}, {LOG_ERR, kHostLine}}},
        Case{"NoModule", "7", {"--null-module"}, 1, {}, {{LOG_ERR, "fault: pa_module=NULL"}}},
        Case{"NoCore", "7", {"--no-core"}, 2, {}, {{LOG_ERR, "fault: pa_module.core=NULL"}}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The dynamic symbols `nm -D` lists of the module with `filter`.
std::vector<std::string> module_symbols(const std::string& filter) {
    std::vector<std::string> names;
    FILE* nm = popen(("nm -D " + filter + " " + hvtest::BuildTreePath(MODULE_KORREL_PATH)).c_str(), "r");
    // An empty list fails both expectations of the test below, so a missing tool cannot pass
    // unnoticed.
    if (!nm) return names;
    char line[512];
    while (fgets(line, sizeof line, nm)) {
        std::string text(line);
        // The name is the last column, after an address and a type or after a type alone. It ends
        // at the line break or at the '@' of a symbol version: in "U free@V" the blank is at 1 and
        // the '@' at 6, so 6 - 1 - 1 = 4 characters from position 2 give "free".
        const size_t name = text.find_last_of(' ');
        names.push_back(text.substr(name + 1, text.find_first_of("\n@", name + 1) - name - 1));
    }
    // pclose returns the exit status of nm, so output cut short by an error fails the test even if
    // the names read so far match.
    EXPECT_EQ(pclose(nm), 0);
    return names;
}

// The server finds the entry point by name, and nothing else of the module
// may clash with its own symbols; pa_module_load is the server's to provide.
TEST(ModuleKorrelSymbols, ExportsOnlyItsEntryPointAndTakesTheLoaderFromItsHost) {
    // Compares the whole list, so one more exported helper fails it. The undefined symbols are
    // only searched for the loader, since the module also takes names from other libraries.
    EXPECT_EQ(module_symbols("--defined-only"), std::vector<std::string>{"pa__init"});
    EXPECT_THAT(module_symbols("--undefined-only"), testing::Contains("pa_module_load"));
}

}  // namespace

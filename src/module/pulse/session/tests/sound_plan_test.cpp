// module-korrel's argument texts as Debian's PulseAudio gets them, and the
// two small readers of the supervisor.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sound_plan.h"

namespace {

using hvpa::NotifiesReady;
using hvpa::SplitModuleArguments;

// Every value of module-korrel's texts reaches the modules that serve them;
// the sink's format is the 16-bit one the link forwards.
TEST(SoundPlan, PulseaudioGetsModuleKorrelsSinkAndSource) {
    // The id goes into each path as text, so "4936" fills all three. The control file shares the
    // source's stem and differs only in its ending.
    const auto sound = hvpa::TerminalSoundFor("4936");
    // Stops the test here on nullopt, since the lines below dereference the plan.
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->sink_path, "/var/tmp/.pa_sound_sink_4936.fifo");
    EXPECT_EQ(sound->source_path, "/var/tmp/.pa_sound_source_4936.fifo");
    EXPECT_EQ(sound->control_path, "/var/tmp/.pa_sound_source_4936.ctl");
    // Compared as a whole vector, so the order of the loads and every blank inside an argument
    // count. The two file names, sink and source, lie in the folder passed as the second argument.
    const std::vector<std::string> expected = {
        "/usr/bin/pulseaudio",
        "--daemonize=no",
        "-n",
        "--exit-idle-time=-1",
        "--log-target=stderr",
        "--load=module-native-protocol-unix",
        "--load=module-null-sink sink_name=paudio_sink_4936 format=s16le rate=22050 channels=2 norewinds=1",
        "--load=module-simple-protocol-unix socket=/var/tmp/.hvpasession-x/sink source=paudio_sink_4936.monitor "
        "record=true playback=false format=s16le rate=22050 channels=2",
        "--load=module-pipe-source source_name=paudio_source_4936 file=/var/tmp/.hvpasession-x/source format=s32 "
        "rate=11025 channels=1",
    };
    EXPECT_EQ(hvpa::PulseaudioArguments(*sound, "/var/tmp/.hvpasession-x"), expected);
}

// One text and its words; nullopt means the whole text is refused, not that it holds no words.
struct SplitCase {
    const char* text;
    std::optional<ModuleArguments> args;
};

TEST(SoundPlan, SplitsModuleArgumentWords) {
    // A word splits at its first '=', so "b=c=d" gives key b with value "c=d", and "a=" gives an
    // empty value. A single bad word, or a key given twice, refuses the good ones with it.
    const SplitCase cases[] = {
        {"sink_name=a  file=/x/y  rate=1", {{{"sink_name", "a"}, {"file", "/x/y"}, {"rate", "1"}}}},
        {"  a=  b=c=d ", {{{"a", ""}, {"b", "c=d"}}}},
        {"", {{}}},
        {"a=1 a=2", std::nullopt},
        {"=1", std::nullopt},
        {"a=1 word", std::nullopt},
    };
    for (const SplitCase& c : cases) EXPECT_EQ(SplitModuleArguments(c.text), c.args) << '"' << c.text << '"';
}

TEST(SoundPlan, ReadyOnlyOnAWholeReadyLine) {
    using namespace std::string_view_literals;
    EXPECT_TRUE(NotifiesReady("READY=1"));
    EXPECT_TRUE(NotifiesReady("STATUS=Startup complete\nREADY=1\n"));
    EXPECT_FALSE(NotifiesReady(""));
    EXPECT_FALSE(NotifiesReady("READY=10"));
    EXPECT_FALSE(NotifiesReady("XREADY=1\nSTOPPING=1"));
    // The sv suffix keeps the trailing NUL in the view, making it 8 characters long; a plain C
    // string would end before it and equal the accepted "READY=1".
    EXPECT_FALSE(NotifiesReady("READY=1\0"sv));
}

}  // namespace

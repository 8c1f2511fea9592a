// A session's sound through module-korrel: the test host stands in for the
// session's sound server and runs as the session's logged-in user with the
// station id in "HV_SESSION"; what it plays reaches the device through the
// real hvltsd's link, what the device records reaches the host's source.
#include <sys/msg.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "build_tree.h"
#include "device_session_fixture.h"
#include "kdrv/station_queue.h"
#include "linkwire/audio_messages.h"
#include "linkwire/byte_io.h"

namespace {

using namespace hvdm_test;

constexpr const char* kCalls = "/run/HalvermootDM/dm_test.calls";
constexpr key_t kStation = 4936;    // of the default device's serial
constexpr uint16_t kAudioSlot = 0;  // the device's slot order: audio, video, input, ...
constexpr const char* kUser = "nobody";
constexpr uid_t kUserId = 65534;
constexpr const char* kSink = "/var/tmp/.pa_sound_sink_4936.fifo";
constexpr const char* kSource = "/var/tmp/.pa_sound_source_4936.fifo";
constexpr const char* kControl = "/var/tmp/.pa_sound_source_4936.ctl";
constexpr const char* kPlayed = "/tmp/played.pcm";
constexpr const char* kRecorded = "/tmp/recorded.pcm";

bool is_played_audio(const hvdev::ReceivedMessage& message) {
    uint16_t kind = 0;
    return linkwire::GetU16(message.body, 2, kind) && kind == linkwire::kAudioData;
}

// 16-bit stereo samples of a rising and falling ramp: every byte position
// differs from its neighbours, so a lost or doubled piece shows.
std::string pcm_pattern(size_t frames) {
    std::string pcm;
    for (size_t i = 0; i < frames; ++i) {
        const uint16_t left = static_cast<uint16_t>(i * 37), right = static_cast<uint16_t>(~(i * 53));
        const uint8_t frame[4] = {uint8_t(left), uint8_t(left >> 8), uint8_t(right), uint8_t(right >> 8)};
        pcm.append(reinterpret_cast<const char*>(frame), sizeof frame);
    }
    return pcm;
}

class SoundModuleE2E : public DeviceSessionE2E {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartWithDevice(hvdev::DeviceProfile{}));  // serial 0001234
        // The display starts after the link has opened its audio channel
        // (which clears the station's sound paths) and resumed sending.
        ASSERT_TRUE(wait_until([&] { return ReadFile(kCalls).find("start 4936 ") != std::string::npos; }, 30s));
        ASSERT_TRUE(TellLinkTheUser()) << "the link took the log-in of " << kUser;
    }
    void TearDown() override {
        if (host_) {
            host_->Signal(SIGTERM);
            host_->Wait(20s);
        }
        device_.reset();
    }

    // The daemon's word to the link at a log-in, on the station's queue; true
    // once the link has taken it.
    bool TellLinkTheUser() {
        const pid_t child = box_.Fork();
        if (child < 0) return false;
        if (child == 0) {
            const int queue = msgget(kStation, 0);
            StationQueueMessage message{};
            message.type = STATION_QUEUE_USER_STARTED;
            std::memcpy(message.data, kUser, std::strlen(kUser));
            if (queue < 0 || msgsnd(queue, &message, std::strlen(kUser), IPC_NOWAIT) != 0) _exit(3);
            const bool taken = wait_until(
                [&] {
                    msqid_ds state{};
                    return msgctl(queue, IPC_STAT, &state) == 0 && state.msg_qnum == 0;
                },
                30s);
            _exit(taken ? 0 : 4);
        }
        int status = 0;
        return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // The host as the session's user, with the module and its FIFO modules running.
    void StartHost(const std::string& pcm) {
        WriteFile(kPlayed, pcm);
        host_ = box_.Spawn({hvtest::BuildTreePath(PAHOST_PATH), "--run", "--play", kPlayed, "--record", kRecorded,
                            hvtest::BuildTreePath(MODULE_KORREL_PATH)},
                           {.uid = kUserId, .gid = kUserId, .env = {"HV_SESSION=4936"}, .capture_output = true});
        ASSERT_TRUE(wait_until([&] { return host_->Stdout().find("result 0\n") != std::string::npos; }, 30s))
            << host_->Stderr();
    }

    // Played audio as a device takes it: each piece reported played at once,
    // so the link's window never holds the rest back.
    std::string ReceivePlayed(size_t count) {
        std::string played;
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (played.size() < count && std::chrono::steady_clock::now() < end) {
            auto message = device_->WaitFor(kAudioSlot, is_played_audio, 200ms);
            if (!message) continue;
            played.append(message->body.begin() + linkwire::kAudioHeaderSize, message->body.end());
            device_->Send(kAudioSlot, linkwire::AudioFlowReport(0));
        }
        return played;
    }

    std::optional<hvdev::ReceivedMessage> WaitForSourceState(uint32_t state) {
        return device_->WaitFor(
            kAudioSlot,
            [state](const hvdev::ReceivedMessage& m) { return m.body == linkwire::AudioSourceStateMessage(state); },
            30s);
    }

    uid_t OwnerOf(const char* inside) const {
        struct stat st {};
        return lstat(box_.Path(inside).c_str(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
    }

    std::optional<hvtest::Process> host_;
};

TEST_F(SoundModuleE2E, PlayedAndRecordedAudioPassUnchangedAndTheLinkOutlivesTheHost) {
    const std::string pcm = pcm_pattern(22050);  // a second at the sink's 22050 Hz, 16-bit stereo
    ASSERT_NO_FATAL_FAILURE(StartHost(pcm));
    EXPECT_TRUE(box_.WaitForLog(
        [](const SyslogRecord& r) {
            return r.ident == "pa-korrel" && r.message.starts_with(
                                                 "Load paudio-source module with args: "
                                                 "source_name=paudio_source_4936 ");
        },
        20s));
    for (const char* path : {kSink, kSource, kControl}) EXPECT_EQ(OwnerOf(path), kUserId) << path;

    // The link opened the source FIFO: the device hears that the source is on.
    ASSERT_TRUE(WaitForSourceState(linkwire::kAudioSourceOn));

    // Played: the host's PCM arrives at the device byte for byte.
    EXPECT_EQ(ReceivePlayed(pcm.size()), pcm);

    // Recorded: the device's audio reaches the host's source unchanged, in order.
    const std::string recorded = pcm_pattern(3000).substr(1);  // 11999 bytes, odd on purpose
    std::string sent;
    for (size_t at = 0; at < recorded.size(); at += 4000) {
        const std::string piece = recorded.substr(at, 4000);
        ASSERT_TRUE(device_->Send(
            kAudioSlot,
            linkwire::AudioMessage(linkwire::kAudioData,
                                   std::span(reinterpret_cast<const uint8_t*>(piece.data()), piece.size()))));
        sent += piece;
        ASSERT_TRUE(wait_until([&] { return ReadFile(kRecorded).size() >= sent.size(); }, 30s));
    }
    EXPECT_EQ(ReadFile(kRecorded), recorded);

    // Stopping the host removes its files; the link stays and reports the source off.
    host_->Signal(SIGTERM);
    EXPECT_EQ(host_->Wait(20s), 0) << host_->Stderr();
    host_.reset();
    for (const char* path : {kSink, kSource, kControl}) EXPECT_FALSE(Exists(path)) << path;
    EXPECT_TRUE(WaitForSourceState(linkwire::kAudioSourceOff));
    EXPECT_FALSE(hvtest::children_of(box_, hvtest::hvltsd_pid(box_)).empty()) << "the link process runs on";
    EXPECT_FALSE(device_->WaitClosed(1s));
}

}  // namespace

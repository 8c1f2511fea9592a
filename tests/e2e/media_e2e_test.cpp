// Keyboard, mouse and sound of a whole session: a device test client talks to
// the real hvltsd (with the real hvdm and its test module) in a private
// sandbox, while the test plays the session's X input drivers (FIFOs in
// "/var/run") and its sound server (a sink socket and a source FIFO in
// "/var/tmp").
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "device_session_fixture.h"
#include "hvxhid.h"
#include "linkwire/audio_messages.h"
#include "linkwire/input_messages.h"

namespace {

using namespace hvdm_test;

constexpr const char* kCalls = "/run/HalvermootDM/dm_test.calls";
constexpr const char* kSerial = "0001234";  // station id 4936
constexpr uint16_t kAudioSlot = 0;          // the device's slot order: audio, video, input, ...
constexpr uint16_t kInputSlot = 2;
constexpr const char* kKeyboardFifo = "/run/hvxh4936k.sock";
constexpr const char* kMouseFifo = "/run/hvxh4936m.sock";
constexpr const char* kLedFifo = "/run/hvxh4936h.sock";
constexpr const char* kSink = "/var/tmp/.pa_sound_sink_4936.fifo";
constexpr const char* kSource = "/var/tmp/.pa_sound_source_4936.fifo";
constexpr const char* kControl = "/var/tmp/.pa_sound_source_4936.ctl";

uint16_t audio_kind(const hvdev::ReceivedMessage& message) {
    return message.body.size() >= 4 ? message.body[2] | message.body[3] << 8 : 0;
}

class MediaE2E : public DeviceSessionE2E {
protected:
    void SetUp() override {
        hvdev::DeviceProfile profile;
        profile.descriptor.serial = kSerial;
        profile.descriptor.width = 1024;
        profile.descriptor.height = 768;
        ASSERT_NO_FATAL_FAILURE(StartWithDevice(profile));
        ASSERT_TRUE(wait_until([&] { return ReadFile(kCalls).find("start 4936 ") != std::string::npos; }, 30s));
    }
    void TearDown() override {
        for (int fd : fds_) close(fd);
        device_.reset();
    }

    int Keep(int fd) {
        if (fd >= 0) fds_.push_back(fd);
        return fd;
    }
    // A driver's endpoint FIFO, made and opened as the driver does.
    int MakeDriverFifo(const char* inside) {
        const std::string path = box_.Path(inside);
        if (mkfifo(path.c_str(), 0600) != 0) return -1;
        return Keep(open(path.c_str(), O_RDWR | O_NONBLOCK));
    }
    // The next whole record on a driver's FIFO within `timeout`.
    std::optional<HvxhidRecord> ReadRecord(int fd, std::chrono::milliseconds timeout = 30s) {
        HvxhidRecord record{};
        std::optional<HvxhidRecord> found;
        wait_until([&] { return read(fd, &record, sizeof record) == sizeof record && (found = record, true); },
                   timeout);
        return found;
    }
    // Sends the keyboard message until a record arrives: input is dropped
    // until the session is accepted and the link has opened the endpoint.
    std::optional<HvxhidRecord> TypeUntilDelivered(int keyboard, std::span<const uint8_t> scancodes) {
        std::optional<HvxhidRecord> record;
        wait_until(
            [&] {
                device_->SendProtected(kInputSlot, linkwire::KeyboardInputMessage(scancodes));
                return (record = ReadRecord(keyboard, 200ms)).has_value();
            },
            30s);
        return record;
    }
    // The sound server's sink: a listening socket owned by `owner`. It is
    // bound under a side name and renamed into place, so the link never sees
    // it with an owner other than `owner`.
    int MakeSink(uid_t owner = 0) {
        const int fd = Keep(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = box_.Path(kSink);
        const std::string side = path + ".new";
        std::strncpy(address.sun_path, side.c_str(), sizeof address.sun_path - 1);
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0) return -1;
        if (owner != 0 && chown(side.c_str(), owner, owner) != 0) return -1;
        if (rename(side.c_str(), path.c_str()) != 0) return -1;
        return fd;
    }
    int AcceptSink(int listener, std::chrono::milliseconds timeout = 30s) {
        int peer = -1;
        wait_until([&] { return (peer = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK)) >= 0; }, timeout);
        return Keep(peer);
    }
    // Audio bytes of the device's 0x1F07 messages until `count` have come.
    std::string ReceivePlayed(size_t count, std::chrono::milliseconds timeout = 30s) {
        std::string played;
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (played.size() < count && std::chrono::steady_clock::now() < end) {
            auto message = device_->WaitFor(
                kAudioSlot, [](const hvdev::ReceivedMessage& m) { return audio_kind(m) == linkwire::kAudioData; },
                200ms);
            if (message) played.append(message->body.begin() + linkwire::kAudioHeaderSize, message->body.end());
        }
        return played;
    }
    // Waits until the link has taken up input (the session runs, sending resumed).
    void WaitForRunningInput() {
        const int keyboard = MakeDriverFifo(kKeyboardFifo);
        ASSERT_GE(keyboard, 0);
        const uint8_t key[] = {0x39};
        ASSERT_TRUE(TypeUntilDelivered(keyboard, key));
    }

    std::vector<int> fds_;
};

TEST_F(MediaE2E, KeyboardMouseAndLedsTravelBetweenDeviceAndDrivers) {
    const int mouse = MakeDriverFifo(kMouseFifo);
    ASSERT_GE(mouse, 0);
    const std::optional<HvxhidRecord> centre = ReadRecord(mouse);
    ASSERT_TRUE(centre);
    EXPECT_EQ(centre->command, HVXHID_CMD_MOUSE);
    EXPECT_EQ(centre->u.mouse.x, 512);
    EXPECT_EQ(centre->u.mouse.y, 384);

    const int keyboard = MakeDriverFifo(kKeyboardFifo);
    ASSERT_GE(keyboard, 0);
    const uint8_t scancodes[] = {0x1E, 0x9E, 0x2A};
    const std::optional<HvxhidRecord> typed = TypeUntilDelivered(keyboard, scancodes);
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->command, HVXHID_CMD_KEYBOARD);
    EXPECT_EQ(typed->u.keyboard.count, 3u);
    EXPECT_EQ(std::memcmp(typed->u.keyboard.scancodes, scancodes, 3), 0);

    device_->SendProtected(kInputSlot, linkwire::MouseInputMessage(linkwire::MouseButtonWord(3, -120), 100, 200));
    const std::optional<HvxhidRecord> moved = ReadRecord(mouse);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->u.mouse.x, 100);
    EXPECT_EQ(moved->u.mouse.y, 200);
    EXPECT_EQ(moved->u.mouse.buttons, 3);
    EXPECT_EQ(moved->u.mouse.wheel_delta, -120);
    EXPECT_EQ(moved->u.mouse.wheel_steps, -1);

    // The endpoints are the X server's and the link's alone.
    struct stat st {};
    ASSERT_EQ(stat(box_.Path(kLedFifo).c_str(), &st), 0) << "the link made the hid-control FIFO";
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const int led = Keep(open(box_.Path(kLedFifo).c_str(), O_WRONLY | O_NONBLOCK));
    ASSERT_GE(led, 0);
    HvxhidRecord change{};
    change.command = HVXHID_CMD_HIDCTL;
    change.u.hidctl = {HVXHID_HIDCTL_FOLLOWING, HVXHID_HIDCTL_LED, 0x4, {}};
    ASSERT_EQ(write(led, &change, sizeof change), static_cast<ssize_t>(sizeof change));
    const auto message = device_->WaitFor(kInputSlot, nullptr, 30s);
    ASSERT_TRUE(message);
    const auto body = device_->Unprotected(*message);
    ASSERT_TRUE(body);
    ASSERT_EQ(body->size(), HVXHID_HIDCTL_USED);
    EXPECT_EQ(std::memcmp(body->data(), &change, HVXHID_HIDCTL_USED), 0);

    device_->Close();
    EXPECT_TRUE(wait_until([&] { return !Exists(kKeyboardFifo) && !Exists(kMouseFifo); }, 30s))
        << "the link removes the endpoints it wrote";
}

TEST_F(MediaE2E, SoundTravelsBothWaysUnderFlowControl) {
    WaitForRunningInput();
    const int sink = MakeSink();
    ASSERT_GE(sink, 0);
    ASSERT_EQ(close(open(box_.Path(kControl).c_str(), O_CREAT | O_WRONLY, 0600)), 0);
    ASSERT_EQ(mkfifo(box_.Path(kSource).c_str(), 0600), 0);
    const int source = Keep(open(box_.Path(kSource).c_str(), O_RDONLY | O_NONBLOCK));
    ASSERT_GE(source, 0);

    const auto on = device_->WaitFor(
        kAudioSlot, [](const hvdev::ReceivedMessage& m) { return audio_kind(m) == linkwire::kAudioSourceState; }, 30s);
    ASSERT_TRUE(on);
    EXPECT_EQ(on->body, linkwire::AudioSourceStateMessage(linkwire::kAudioSourceOn));

    // Played: the sink's bytes arrive on the device unchanged.
    const int player = AcceptSink(sink);
    ASSERT_GE(player, 0);
    std::string played;
    for (int i = 0; i < 4000; ++i) played += static_cast<char>(i % 251);
    size_t written = 0;
    wait_until(
        [&] {
            const ssize_t n = write(player, played.data() + written, played.size() - written);
            if (n > 0) written += static_cast<size_t>(n);
            return written == played.size();
        },
        30s);
    EXPECT_EQ(ReceivePlayed(played.size()), played);

    // Recorded: the device's bytes reach the source FIFO unchanged.
    const std::vector<uint8_t> recorded = {10, 20, 30, 40, 50, 60, 70};
    ASSERT_TRUE(device_->Send(kAudioSlot, linkwire::AudioMessage(linkwire::kAudioData, recorded)));
    std::vector<uint8_t> got(64);
    ssize_t n = -1;
    ASSERT_TRUE(wait_until([&] { return (n = read(source, got.data(), got.size())) > 0; }, 30s));
    got.resize(static_cast<size_t>(n));
    EXPECT_EQ(got, recorded);

    // 30 KiB buffered on the device: no more is read; a smaller report resumes.
    ASSERT_TRUE(device_->Send(kAudioSlot, linkwire::AudioFlowReport(30)));
    std::this_thread::sleep_for(300ms);
    const std::string more(1000, 'x');
    ASSERT_EQ(write(player, more.data(), more.size()), static_cast<ssize_t>(more.size()));
    EXPECT_EQ(ReceivePlayed(1, 1500ms), "") << "held back while the device is full";
    ASSERT_TRUE(device_->Send(kAudioSlot, linkwire::AudioFlowReport(0)));
    EXPECT_EQ(ReceivePlayed(more.size()), more);
}

TEST_F(MediaE2E, SquattedSoundPathIsRefused) {
    WaitForRunningInput();
    constexpr uid_t kOtherUser = 4242;
    const int sink = MakeSink(kOtherUser);
    ASSERT_GE(sink, 0);
    EXPECT_TRUE(box_.WaitForLog(
        [](const SyslogRecord& r) {
            return r.message.find("Refused audio path /var/tmp/.pa_sound_sink_4936.fifo: owned by another user") !=
                   std::string::npos;
        },
        30s));
    EXPECT_LT(AcceptSink(sink, 1s), 0) << "the link never connects to it";
    EXPECT_FALSE(device_->WaitFor(
        kAudioSlot, [](const hvdev::ReceivedMessage& m) { return audio_kind(m) == linkwire::kAudioData; }, 500ms));
}

}  // namespace

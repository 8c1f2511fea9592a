// The audio channel of a station link: the link connects to the session's
// sound sink (a UNIX stream socket in "/var/tmp") and sends what it plays to
// the device on the audio slot; it writes what the device records into the
// sound source's FIFO; a control file beside it tells whether the source is
// in use. The paths lie in a world-writable folder, so each is taken only
// when it is of its kind and owned by root or the session's user, never
// through a symbolic link.
#pragma once

#include <sys/types.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>

struct AudioPaths {
    std::string sink;
    std::string source;
    std::string control;
};
AudioPaths AudioPathsFor(uint32_t station_id);

// Played audio is read only while the device holds at most this much.
constexpr int64_t kAudioOutstandingLimit = 29491;
constexpr size_t kAudioMaxPayload = 19660;
// The sink socket's receive buffer: the kernel raises it to its minimum, so
// the sink cannot run far ahead of the device.
constexpr int kSinkReceiveBuffer = 88;
constexpr int kSinkCheckCalls = 500;
constexpr int kControlCheckCalls = 100;

// Reads up to buffer.size() bytes, each wait for input at most 1 ms: the
// bytes read (a time-out ends with what came so far), or -1 after an error
// or when the peer has gone and nothing was read.
ssize_t PollRead(int descriptor, std::span<uint8_t> buffer);
// Writes with the same bounded waits: the bytes written, or -1.
ssize_t PollWrite(int descriptor, std::span<const uint8_t> data);

class AudioChannel {
public:
    AudioChannel() = default;
    ~AudioChannel();
    AudioChannel(const AudioChannel&) = delete;
    AudioChannel& operator=(const AudioChannel&) = delete;

    // Initial state, the station's paths; removes what an earlier session left there.
    void Open(uint32_t station_id);
    // Closes the sink and the source and removes the three paths.
    void Close();

    // The session's user, whose sound server may own the paths besides root.
    void SetSessionUser(uid_t uid) { session_uid_.store(uid); }

    // From now on the paths are looked at only when asked (AskLookUp, or a
    // change in their folder seen through FolderDescriptor), not on every
    // call. A link that sleeps between passes calls it after Open.
    void LookUpWhenAsked();
    void AskLookUp() { look_up_asked_ = true; }
    // An inotify descriptor readable when the paths' folder changed; -1
    // before LookUpWhenAsked. TakeFolderChanges reads it and asks a look-up
    // when one of the station's paths was among the changes.
    int FolderDescriptor() const { return folder_watch_; }
    void TakeFolderChanges();
    // Told the sink's descriptor once it is connected and -1 before it closes.
    void SetSinkWatch(std::function<void(int)> watch) { sink_watch_ = std::move(watch); }
    // Whether the next ReadSink would read the sink's input (the device has room).
    bool WantsSink() const {
        return sink_ >= 0 && pending_state_ == 0 && outstanding_.load() <= kAudioOutstandingLimit;
    }
    // A source-state report waits for the next ReadSink.
    bool ReportDue() const { return pending_state_ != 0; }

    // Link thread, every pass: the next body for the audio slot in `body`
    // (at least 8 + kAudioMaxPayload bytes): a source-state report, played
    // audio, or nothing (0).
    size_t ReadSink(std::span<uint8_t> body);
    // Connects the sink, opens the source, watches the control file.
    // 0 when the sink is connected afterwards, else -1.
    int Upkeep();

    // Receive thread: one audio-slot body from the device. False for a body
    // too short for its kind (nothing changes then).
    bool Receive(std::span<const uint8_t> message);

private:
    enum class PathCheck { kAbsent, kRefused, kAccepted };
    // Positions in paths_.
    static constexpr size_t kSink = 0, kSource = 1, kControl = 2;
    // lstat: the path's type and owner; a refusal is logged once per file.
    PathCheck Check(size_t index, mode_t type, struct stat& st);
    void ConnectSink();
    void OpenSource();
    void CloseSink();
    void WriteSource(std::span<const uint8_t> data);

    std::array<std::string, 3> paths_;
    int sink_ = -1;
    int pending_state_ = 0;
    int connection_checks_ = 0;
    int control_checks_ = 0;
    bool look_up_asked_ = false;
    int folder_watch_ = -1;
    std::function<void(int)> sink_watch_;
    std::array<std::pair<dev_t, ino_t>, 3> refused_{};
    std::atomic<uid_t> session_uid_{static_cast<uid_t>(-1)};
    // Shared with the receive thread.
    std::atomic<int> source_{-1};
    std::atomic<bool> source_enabled_{true};
    std::atomic<bool> source_on_{true};
    std::atomic<int64_t> outstanding_{0};
};

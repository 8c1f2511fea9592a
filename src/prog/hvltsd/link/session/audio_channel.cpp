/*
 * Carries played sound from a local socket to the device and recorded sound from the device into a
 * FIFO. ReadSink is the outgoing path: it first hands over a pending source-state report, then
 * lets Upkeep repair connections, and reads the sink while the device's backlog permits. Receive
 * is the incoming path and may run on another thread, so the source descriptor, its two switches
 * and the backlog count are atomics. Open must come first because it sets the paths that the
 * look-ups, ConnectSink and OpenSource work from.
 */
#include "link/session/audio_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "linkwire/audio_messages.h"
#include "sys/log.h"

namespace {

constexpr int kPollMilliseconds = 1;

void close_retrying(int descriptor) {
    while (close(descriptor) != 0 && errno == EINTR) {
    }
}

// Device and inode together identify a file. The type is compared as well because an inode number
// can be reused once its file is removed.
bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT);
}

}  // namespace

// Station 7 gets "/var/tmp/.pa_sound_sink_7.fifo" as its sink. Despite that suffix, ConnectSink
// accepts only a socket there; the source must be a FIFO and the control path a regular file.
AudioPaths AudioPathsFor(uint32_t station_id) {
    const std::string id = std::to_string(station_id);
    return {"/var/tmp/.pa_sound_sink_" + id + ".fifo", "/var/tmp/.pa_sound_source_" + id + ".fifo",
            "/var/tmp/.pa_sound_source_" + id + ".ctl"};
}

// Keeps reading until the buffer is full or a wait runs out, so several short reads are joined
// into one result. The 1 ms limit applies to each wait, not to the whole call.
ssize_t PollRead(int descriptor, std::span<uint8_t> buffer) {
    size_t got = 0;
    while (got < buffer.size()) {
        // POLLRDHUP has to be asked for, unlike POLLERR and POLLHUP, which poll reports anyway.
        pollfd wait{descriptor, POLLIN | POLLERR | POLLHUP | POLLRDHUP, 0};
        const int ready = poll(&wait, 1, kPollMilliseconds);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return -1;
        if (ready == 0) break;
        // What is still readable is read before a hang-up counts.
        if (!(wait.revents & POLLIN)) return (wait.revents & (POLLERR | POLLHUP | POLLRDHUP)) ? -1 : 0;
        const ssize_t n = read(descriptor, buffer.data() + got, buffer.size() - got);
        if (n > 0) {
            got += static_cast<size_t>(n);
        } else if (n == 0) {
            return got > 0 ? static_cast<ssize_t>(got) : -1;  // the peer has gone
        } else if (errno == ENOENT) {
            break;
        } else if (errno != EINTR && errno != EAGAIN) {
            return -1;
        }
    }
    return static_cast<ssize_t>(got);
}

// Continues after a partial write until everything is out or the descriptor takes no more for 1
// ms. The count returned after such a time-out can therefore be smaller than data.size().
ssize_t PollWrite(int descriptor, std::span<const uint8_t> data) {
    size_t put = 0;
    while (put < data.size()) {
        pollfd wait{descriptor, POLLOUT, 0};
        const int ready = poll(&wait, 1, kPollMilliseconds);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return -1;
        if (ready == 0) break;
        if (wait.revents & (POLLERR | POLLHUP)) return -1;
        if (!(wait.revents & POLLOUT)) return 0;
        const ssize_t n = write(descriptor, data.data() + put, data.size() - put);
        if (n > 0) {
            put += static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            return -1;
        }
    }
    return static_cast<ssize_t>(put);
}

// The folder watch is closed here and not in Close, so a channel that is closed and opened again
// keeps its watch.
AudioChannel::~AudioChannel() {
    Close();
    if (folder_watch_ >= 0) close_retrying(folder_watch_);
}

// Needs the paths that Open sets and does nothing before that or on a second call. If inotify
// fails, folder_watch_ stays -1 and Upkeep goes on checking by call count.
void AudioChannel::LookUpWhenAsked() {
    const std::string& sink = paths_[kSink];
    const size_t slash = sink.rfind('/');
    if (folder_watch_ >= 0 || slash == std::string::npos) return;
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0) return;
    // For a path directly under the root the slash is at 0, and a length of 1 keeps "/" instead of
    // an empty name. IN_ATTRIB in the mask below matters because a change of owner can make a
    // refused path acceptable.
    const std::string folder = sink.substr(0, slash == 0 ? 1 : slash);
    if (inotify_add_watch(watch, folder.c_str(),
                          IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_ONLYDIR) < 0) {
        close_retrying(watch);
        return;
    }
    folder_watch_ = watch;
    // Files that were there before the watch began cause no event, so the first look-up is asked
    // for here.
    look_up_asked_ = true;
}

// Reads until the non-blocking descriptor is empty; otherwise it would stay readable and wake its
// poller again.
void AudioChannel::TakeFolderChanges() {
    alignas(inotify_event) char events[4096];
    ssize_t got = 0;
    while (folder_watch_ >= 0 && (got = read(folder_watch_, events, sizeof events)) > 0) {
        // The kernel hands whole events only; the names are checked, not trusted to end.
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            const size_t room = static_cast<size_t>(got - at) - sizeof(inotify_event);
            // The kernel pads names with zero bytes, so the length is taken up to the first one,
            // within both the event's own length and the bytes read.
            const std::string_view name(event->name, strnlen(event->name, std::min<size_t>(event->len, room)));
            for (const std::string& path : paths_) {
                // The character before the match must be a slash: ".pa_sound_sink_7.fifo" matches
                // station 7's sink, while a file called "7.fifo" does not.
                if (!name.empty() && path.size() > name.size() && path.ends_with(name) &&
                    path[path.size() - name.size() - 1] == '/')
                    look_up_asked_ = true;
            }
            // After an overflow the names of lost events are unknown, so one of the paths is
            // assumed to have changed.
            if (event->mask & IN_Q_OVERFLOW) look_up_asked_ = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

void AudioChannel::Open(uint32_t station_id) {
    // This has to run before paths_ is replaced, since Close removes the files named by the old
    // paths.
    Close();
    const AudioPaths paths = AudioPathsFor(station_id);
    paths_ = {paths.sink, paths.source, paths.control};
    pending_state_ = 0;
    connection_checks_ = 0;
    control_checks_ = 0;
    refused_ = {};
    source_enabled_.store(true);
    source_on_.store(true);
    outstanding_.store(0);
    for (const std::string& path : paths_) unlink(path.c_str());
}

void AudioChannel::Close() {
    CloseSink();
    // The exchange takes the descriptor out before it is closed, so a WriteSource that starts
    // afterwards finds -1.
    if (const int source = source_.exchange(-1); source >= 0) close_retrying(source);
    for (std::string& path : paths_) {
        if (!path.empty()) unlink(path.c_str());
    }
}

void AudioChannel::CloseSink() {
    // The watcher hears of the end while the descriptor is still open, because its number may be
    // given to another file right after the close.
    if (sink_ >= 0 && sink_watch_) sink_watch_(-1);
    if (sink_ >= 0) close_retrying(sink_);
    sink_ = -1;
}

// Fills st for the caller, who compares it with the file it then opens. Absent and refused are
// separate results so that only a refusal is logged.
AudioChannel::PathCheck AudioChannel::Check(size_t index, mode_t type, struct stat& st) {
    const std::string& path = paths_[index];
    if (path.empty() || lstat(path.c_str(), &st) != 0) return PathCheck::kAbsent;
    // A user of -1 means that none has been set; until then only root's files pass.
    const uid_t user = session_uid_.load();
    const bool owner_ok = st.st_uid == 0 || (user != static_cast<uid_t>(-1) && st.st_uid == user);
    if ((st.st_mode & S_IFMT) == type && owner_ok) {
        // Forgetting the earlier refusal lets the same file be logged again if it becomes
        // unacceptable later.
        refused_[index] = {};
        return PathCheck::kAccepted;
    }
    // The link looks every pass: one line per file, not per look.
    if (refused_[index] != std::make_pair(st.st_dev, st.st_ino)) {
        refused_[index] = {st.st_dev, st.st_ino};
        HV_LOG(LOG_LEVEL_ERROR, "Refused audio path %s: %s (owner %u)", path.c_str(),
               (st.st_mode & S_IFMT) != type ? "not of its kind" : "owned by another user",
               static_cast<unsigned>(st.st_uid));
    }
    return PathCheck::kRefused;
}

void AudioChannel::ConnectSink() {
    // The identity seen by lstat is kept because the path could name another file by the time it
    // is opened.
    struct stat seen {};
    if (Check(kSink, S_IFSOCK, seen) != PathCheck::kAccepted) return;
    // Connect through a descriptor of the very file that was checked.
    const int file = open(paths_[kSink].c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (file < 0) return;
    struct stat opened {};
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Connecting through /proc/self/fd reaches the opened file itself, whatever the path names by
    // now. The descriptor must stay open until connect has returned.
    snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d", file);
    const int sink =
        fstat(file, &opened) == 0 && same_file(seen, opened) ? socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
    if (sink >= 0) {
        if (connect(sink, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            setsockopt(sink, SOL_SOCKET, SO_RCVBUF, &kSinkReceiveBuffer, sizeof kSinkReceiveBuffer);
            sink_ = sink;
            connection_checks_ = 0;
            if (sink_watch_) sink_watch_(sink_);
        } else {
            close_retrying(sink);
        }
    }
    close_retrying(file);
}

void AudioChannel::OpenSource() {
    struct stat seen {};
    if (Check(kSource, S_IFIFO, seen) != PathCheck::kAccepted) return;
    // Opening a FIFO for writing alone with O_NONBLOCK fails while it has no reader; on Linux
    // O_RDWR succeeds. O_NONBLOCK also makes a full FIFO return EAGAIN instead of stopping the
    // receive thread.
    const int source = open(paths_[kSource].c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (source < 0) return;
    struct stat opened {};
    if (fstat(source, &opened) != 0 || !same_file(seen, opened)) {
        close_retrying(source);
        return;
    }
    control_checks_ = 0;
    // Published only after the identity check, so the receive thread does not see a descriptor
    // that is still in doubt. The pending state then has the device told that the source is on.
    source_.store(source);
    pending_state_ = 1;
}

int AudioChannel::Upkeep() {
    // Asked: the folder changed or the control tick came; every check runs.
    const bool asked = look_up_asked_;
    // The flag is a plain bool, so AskLookUp and TakeFolderChanges belong on the thread that runs
    // Upkeep.
    look_up_asked_ = false;
    // With the folder watched, look-ups wait to be asked.
    if (folder_watch_ >= 0 && !asked) return sink_ >= 0 ? 0 : -1;
    if (sink_ < 0) {
        ConnectSink();
    } else if (++connection_checks_ % kSinkCheckCalls == 0 || asked) {
        struct stat st {};
        if (fstat(sink_, &st) == 0 && st.st_nlink == 0) CloseSink();
    }
    if (source_.load() < 0) {
        OpenSource();
    } else if (++control_checks_ % kControlCheckCalls == 0 || asked) {
        struct stat st {};
        // A refused control file counts as absent and so turns the source off.
        const bool present = Check(kControl, S_IFREG, st) == PathCheck::kAccepted;
        const bool on = source_on_.load();
        // Only the pending state is set here; source_on_ follows when ReadSink builds the report,
        // so the local switch and the message change together.
        if (present && !on) pending_state_ = 1;
        if (!present && on) pending_state_ = -1;
    }
    return sink_ >= 0 ? 0 : -1;
}

size_t AudioChannel::ReadSink(std::span<uint8_t> body) {
    // A body too small for a report leaves the pending state as it is for a later call.
    if (body.size() < linkwire::kAudioSourceStateSize) return 0;
    if (pending_state_ != 0) {
        const bool on = pending_state_ > 0;
        source_on_.store(on);
        pending_state_ = 0;
        const auto message =
            linkwire::AudioSourceStateMessage(on ? linkwire::kAudioSourceOn : linkwire::kAudioSourceOff);
        std::copy(message.begin(), message.end(), body.begin());
        return message.size();
    }
    if (Upkeep() != 0) return 0;
    // A flow report of 28 KiB stores 28672 and reading goes on; 29 KiB stores 29696, above 29491,
    // and reading pauses until a lower report arrives.
    if (outstanding_.load() > kAudioOutstandingLimit) return 0;
    // The body must be larger than the header, as this subtraction is unsigned. The audio is read
    // in place behind the header's room, which is filled in once the length is known.
    const size_t room = std::min(kAudioMaxPayload, body.size() - linkwire::kAudioHeaderSize);
    const ssize_t got = PollRead(sink_, body.subspan(linkwire::kAudioHeaderSize, room));
    if (got < 0) {
        // Upkeep makes the new connection, on the next call or, with the folder watched, at the
        // next look-up that is asked for.
        CloseSink();
        return 0;
    }
    if (got == 0) return 0;
    // Counted as held by the device until its next flow report replaces the sum. Starting from
    // 29491, one full read can bring it to 49151.
    outstanding_.fetch_add(got);
    const size_t length = static_cast<size_t>(got) + linkwire::kAudioHeaderSize;
    linkwire::PutAudioHeader(body, static_cast<uint16_t>(length), linkwire::kAudioData);
    return length;
}

bool AudioChannel::Receive(std::span<const uint8_t> message) {
    using Kind = linkwire::DeviceAudioMessage::Kind;
    const linkwire::DeviceAudioMessage read = linkwire::ReadDeviceAudioMessage(message);
    switch (read.kind) {
    case Kind::kAudio: WriteSource(read.audio); break;
    case Kind::kFormat: source_enabled_.store(read.source_enabled); break;
    // 64 bits: no report from the device can overflow the count.
    case Kind::kFlowReport: outstanding_.store(int64_t{read.buffered_kib} * 1024); break;
    case Kind::kMalformed: return false;
    case Kind::kIgnored: break;
    }
    return true;
}

void AudioChannel::WriteSource(std::span<const uint8_t> data) {
    const int source = source_.load();
    // Both switches must be on: the device sets one through its format message, the control file
    // the other. Otherwise the recorded audio is dropped.
    if (!source_enabled_.load() || !source_on_.load() || source <= 0) return;
    PollWrite(source, data);  // a piece that does not fit is lost
}

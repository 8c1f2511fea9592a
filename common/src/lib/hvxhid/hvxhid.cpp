/*
 * Carries input records between processes over FIFOs whose names are built from a station id and
 * an endpoint type. The reading side creates the FIFO and opens it; the writing side can wait for
 * it to appear, then opens it without blocking and sends records of one fixed size. The reader
 * must be there first, since a non-blocking open for writing fails without one. Failures come back
 * as false with a text in the caller's buffer, and closing an endpoint resets it, so that it can
 * be closed again or reused.
 */
#include "hvxhid.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

// Sender and receiver exchange the raw struct, so padding or a reordered field would break the
// format unseen. The scancodes start at 8 and take 64 bytes, which gives the 72 of
// HVXHID_KEYBOARD_USED.
static_assert(sizeof(HvxhidRecord) == HVXHID_RECORD_SIZE);
static_assert(offsetof(HvxhidRecord, u.hidctl.led_state) == 12);
static_assert(offsetof(HvxhidRecord, u.mouse.y) == 6);
static_assert(offsetof(HvxhidRecord, u.mouse.buttons) == 8);
static_assert(offsetof(HvxhidRecord, u.mouse.wheel_steps) == 10);
static_assert(offsetof(HvxhidRecord, u.mouse.wheel_delta) == 12);
static_assert(offsetof(HvxhidRecord, u.keyboard.scancodes) == 8);

namespace {

// Must stay the folder part of each format below: the wait watches this folder and cuts its length
// off the path to get the bare name.
constexpr const char* kFolder = "/var/run";
// Indexed by endpoint type, so the order is mouse, keyboard, hidctl.
constexpr const char* kPathFormats[] = {"/var/run/hvxh%sm.sock", "/var/run/hvxh%sk.sock", "/var/run/hvxh%sh.sock"};
// Endpoints are for the X server and the root link only.
constexpr mode_t kEndpointMode = 0600;
// Room for at least 60 events even when each carries the longest name (16 + 256 bytes). A buffer
// too small for the next event would make the read fail.
constexpr size_t kEventBufferSize = 16400;

// Error texts keep errno: a caller may retry on EINTR.
void set_error(char* error, const char* format, const char* a = "", const char* b = "") {
    const int saved = errno;
    if (error) snprintf(error, HVXHID_ERROR_SIZE, format, a, b);
    errno = saved;
}

void set_system_error(char* error) { set_error(error, "%s", strerror(errno)); }

// Sends the first `used` bytes of the record and zeros for the rest, so whatever the caller left
// behind them stays in this process. `used` must not exceed the record size; the callers pass 16,
// 36 or 72.
bool write_record(HvxhidEndpoint* endpoint, const HvxhidRecord* record, size_t used, char* error) {
    if (!endpoint || !record) {
        set_error(error, "Endpoint is NULL");
        errno = EINVAL;
        return false;
    }
    HvxhidRecord out{};
    std::memcpy(&out, record, used);
    // 576 bytes are below PIPE_BUF, so the kernel writes a record whole or not at all, and records
    // of several writers do not mix.
    const ssize_t n = write(endpoint->descriptor, &out, sizeof out);
    if (n == static_cast<ssize_t>(sizeof out)) return true;
    if (n >= 0) {
        set_error(error, "Short write");
        errno = EIO;
    } else {
        set_system_error(error);
    }
    return false;
}

}  // namespace

extern "C" {

// `buffer` must hold HVXHID_PATH_SIZE bytes and is left untouched when the type or the id is
// refused.
bool hvxhid_endpoint_path(char* buffer, int type, const char* id, char* error) {
    if (type < HVXHID_MOUSE || type > HVXHID_HIDCTL || !id) {
        set_error(error, "Unknown device");
        return false;
    }
    const int n = snprintf(buffer, HVXHID_PATH_SIZE, kPathFormats[type], id);
    // snprintf answers the full length even when it cut the text. The fixed parts take 19
    // characters, so an id of 88 gives 107 and fits, while one of 89 gives 108 and is refused.
    if (n < 0 || n >= HVXHID_PATH_SIZE) {
        set_error(error, "Path too long");
        return false;
    }
    return true;
}

namespace {

constexpr useconds_t kPollInterval = 100000;

// Limits on inotify (instances per user, descriptors per process) are shared
// with every link process on the host: without an instance, look for the
// endpoint every 100 ms instead. A signal ends the wait, as with inotify.
bool poll_for_socket(const char* path, char* error) {
    while (access(path, W_OK) != 0) {
        // errno is looked at only after usleep itself failed, since the access call before it sets
        // errno as well. The emptied text tells the caller that a signal, not an error, ended the
        // wait.
        if (usleep(kPollInterval) != 0 && errno == EINTR) {
            if (error) error[0] = '\0';
            return false;
        }
    }
    return true;
}

// True for the errors that mean a used-up limit or lack of memory, where polling still works.
// Other errors are reported to the caller.
bool out_of_inotify(int error_number) {
    return error_number == EMFILE || error_number == ENFILE || error_number == ENOSPC || error_number == ENOMEM;
}

}  // namespace

// Watches the folder for an open of the endpoint's name and falls back to polling when inotify has
// no room left.
bool hvxhid_wait_for_socket(int type, const char* id, char* error) {
    char path[HVXHID_PATH_SIZE];
    if (!hvxhid_endpoint_path(path, type, id, error)) return false;
    // Inotify reports names without their folder: skipping 8 + 1 characters leaves
    // "hvxh4936k.sock" for station 4936.
    const char* base = path + std::strlen(kFolder) + 1;

    const int fd = inotify_init1(IN_CLOEXEC);
    if (fd < 0) {
        if (out_of_inotify(errno)) return poll_for_socket(path, error);
        set_system_error(error);
        return false;
    }
    const int watch = inotify_add_watch(fd, kFolder, IN_OPEN);
    if (watch < 0) {
        // close may overwrite errno, which both the fallback test and the error text still need.
        const int saved = errno;
        close(fd);
        if (out_of_inotify(saved)) return poll_for_socket(path, error);
        errno = saved;
        set_system_error(error);
        return false;
    }
    // Checked only after the watch is in place: an endpoint opened between an earlier check and
    // the watch would be missed, and the read below could block for good.
    bool found = access(path, W_OK) == 0;
    // Static to keep 16 KB off the stack, per thread so that parallel waits do not share it, and
    // aligned because event headers are read in place.
    alignas(inotify_event) static thread_local char events[kEventBufferSize];
    while (!found) {
        const ssize_t n = read(fd, events, sizeof events);
        if (n < 0) {
            if (errno == EINTR) {
                if (error) error[0] = '\0';
            } else {
                set_system_error(error);
            }
            break;
        }
        // One read can return several events of different length. For "hvxh4936k.sock" the name
        // field is padded to 16 bytes, so the step is 16 + 16 = 32.
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            // Events about the folder itself have no name, and opens of other files in it are
            // passed over.
            if (event->len > 0 && std::strcmp(event->name, base) == 0) found = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    inotify_rm_watch(fd, watch);
    close(fd);
    return found;
}

bool hvxhid_wait_for_keyboard_socket(const char* id, char* error) {
    return hvxhid_wait_for_socket(HVXHID_KEYBOARD, id, error);
}

bool hvxhid_wait_for_mouse_socket(const char* id, char* error) {
    return hvxhid_wait_for_socket(HVXHID_MOUSE, id, error);
}

// Removes whatever holds the name, makes a FIFO there and opens it. The descriptor is -1 until
// everything has succeeded.
bool hvxhid_create_read_endpoint(int type, const char* id, HvxhidEndpoint* endpoint, char* error, int open_flags) {
    if (!endpoint) {
        set_error(error, "Endpoint is NULL");
        return false;
    }
    endpoint->descriptor = -1;
    if (!hvxhid_endpoint_path(endpoint->path, type, id, error)) return false;
    // A missing path is the normal case; any other failure would only make mkfifo fail next.
    if (unlink(endpoint->path) != 0 && errno != ENOENT) {
        set_system_error(error);
        return false;
    }
    if (mkfifo(endpoint->path, kEndpointMode) != 0) {
        set_system_error(error);
        return false;
    }
    // Whatever the umask: the mode is the endpoint's own.
    const int fd = open(endpoint->path, open_flags | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    // mkfifo's mode is cut by the umask, so it is set again, through the descriptor and thus on
    // the very file that was opened. O_NOFOLLOW refuses a symbolic link in its place.
    if (fd < 0 || fchmod(fd, kEndpointMode) != 0) {
        set_system_error(error);
        if (fd >= 0) close(fd);
        return false;
    }
    endpoint->descriptor = fd;
    return true;
}

bool hvxhid_create_hidctl_read_endpoint(const char* id, HvxhidEndpoint* endpoint, char* error) {
    // With O_NONBLOCK the open does not wait for a writer. A receive then fails at once when
    // nothing has been sent.
    return hvxhid_create_read_endpoint(HVXHID_HIDCTL, id, endpoint, error, O_RDONLY | O_NONBLOCK);
}

bool hvxhid_create_keyboard_read_endpoint(const char* id, HvxhidEndpoint* endpoint, char* error) {
    // Opened for writing too, the reader counts as a writer itself: on Linux the open does not
    // block, and reads wait for the next record instead of reporting end of file when the other
    // side closes.
    return hvxhid_create_read_endpoint(HVXHID_KEYBOARD, id, endpoint, error, O_RDWR);
}

bool hvxhid_create_mouse_read_endpoint(const char* id, HvxhidEndpoint* endpoint, char* error) {
    return hvxhid_create_read_endpoint(HVXHID_MOUSE, id, endpoint, error, O_RDWR);
}

bool hvxhid_create_event_endpoint(int type, const char* id, HvxhidEndpoint* endpoint, char* error) {
    if (!endpoint) {
        set_error(error, "Endpoint is NULL");
        return false;
    }
    endpoint->descriptor = -1;
    if (!hvxhid_endpoint_path(endpoint->path, type, id, error)) return false;
    // O_NONBLOCK makes the open fail with ENXIO while no reader has the FIFO open; otherwise it
    // would block until one came.
    const int fd = open(endpoint->path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        set_error(error, "%s for %s", strerror(errno), endpoint->path);
        return false;
    }
    endpoint->descriptor = fd;
    return true;
}

bool hvxhid_create_keyboard_event_endpoint(const char* id, HvxhidEndpoint* endpoint, char* error) {
    return hvxhid_create_event_endpoint(HVXHID_KEYBOARD, id, endpoint, error);
}

bool hvxhid_create_mouse_event_endpoint(const char* id, HvxhidEndpoint* endpoint, char* error) {
    return hvxhid_create_event_endpoint(HVXHID_MOUSE, id, endpoint, error);
}

bool hvxhid_create_hid_event_endpoint(const char* id, HvxhidEndpoint* endpoint, char* error) {
    return hvxhid_create_event_endpoint(HVXHID_HIDCTL, id, endpoint, error);
}

// `command` and `record` keep their old values when the read fails or is empty. An unknown command
// still hands over the record, with `command` set to -1.
bool hvxhid_receive_event(HvxhidEndpoint* endpoint, int* command, HvxhidRecord* record, char* error) {
    if (!endpoint || !command || !record) {
        set_error(error, "Endpoint is NULL");
        return false;
    }
    // Read into a copy: a short record leaves no stale bytes behind.
    HvxhidRecord in{};
    const ssize_t n = read(endpoint->descriptor, &in, sizeof in);
    if (n < 0) {
        set_system_error(error);
        return false;
    }
    // Zero bytes mean that no writer has the FIFO open; an empty pipe with a writer gives EAGAIN
    // on a non-blocking descriptor.
    if (n == 0) {
        set_error(error, "Empty message");
        return false;
    }
    *record = in;
    switch (in.command) {
    case HVXHID_CMD_HIDCTL:
    case HVXHID_CMD_MOUSE:
    case HVXHID_CMD_KEYBOARD: *command = static_cast<int>(in.command); return true;
    default:
        *command = -1;
        set_error(error, "Unknown command");
        return false;
    }
}

bool hvxhid_send_keyboard_event(HvxhidEndpoint* endpoint, const HvxhidRecord* record, char* error) {
    return write_record(endpoint, record, HVXHID_KEYBOARD_USED, error);
}

bool hvxhid_send_mouse_event(HvxhidEndpoint* endpoint, const HvxhidRecord* record, char* error) {
    return write_record(endpoint, record, HVXHID_MOUSE_USED, error);
}

// Sends 36 bytes whatever the command in the record says; the command itself is not checked here.
bool hvxhid_send_record(HvxhidEndpoint* endpoint, const HvxhidRecord* record, char* error) {
    return write_record(endpoint, record, HVXHID_HIDCTL_USED, error);
}

// Safe to repeat, because the descriptor and the path are both reset. The path must hold a string
// beforehand, even if no endpoint was ever created; it is removed even when the descriptor is
// already -1.
void hvxhid_close_endpoint(HvxhidEndpoint* endpoint) {
    if (!endpoint) return;
    if (endpoint->descriptor >= 0) {
        while (close(endpoint->descriptor) != 0 && errno == EINTR) {
        }
        endpoint->descriptor = -1;
    }
    if (endpoint->path[0] != '\0') unlink(endpoint->path);
    endpoint->path[0] = '\0';
}

}  // extern "C"

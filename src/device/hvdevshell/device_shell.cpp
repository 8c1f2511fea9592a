/*
 * Runs the shell as a series of cycles: reset the heads, read the profiles, choose a server, then
 * give each head a thread that reads input and runs clients until `stop_` is set and the threads
 * are joined. In automatic mode clients start without a key press; in manual mode the GUI program
 * runs before the cycle and a key starts a client. The head threads share `server_`, `state_`,
 * `gave_up_at_` and `reconnect_at_` under `mutex_`, while `stop_` and the idle flags are atomic.
 * `auto_connect_` and the profiles change only between cycles, when no head thread is alive.
 */
#include "device_shell.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <thread>
#include <vector>

namespace hvdevshell {

namespace {

constexpr int kFatal = -1;

// The first line of the fixed-server file; empty when it cannot be read.
std::optional<std::string> read_fixed_server(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::string line;
    // An empty file is not a failure: `line` stays empty, and only a file that cannot be opened
    // gives nullopt.
    std::getline(in, line);
    return trim_line(line);
}

// The marker lies in a folder every program may write to: never follow a
// link planted there.
void write_marker(const std::string& path, const char* text) {
    // O_NOFOLLOW makes the open fail when the last path component is a link, and the marker is
    // then not written at all.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (write(fd, text, std::strlen(text)) < 0) {
        // other programs then read no mode, as before
    }
    close(fd);
}

}  // namespace

// Paths, timings and nodes are kept as references, so they must outlive the shell. No descriptor
// is opened for the frame buffers here; RunCycle does that for each cycle.
DeviceShell::DeviceShell(const ShellPaths& paths, const ShellTimings& timings, hvdev::IDeviceNodes& nodes)
    : paths_(paths), timings_(timings), nodes_(nodes), programs_(paths) {
    for (int h = 0; h < kHeadCount; ++h) {
        heads_[h].number = h;
        heads_[h].fb_path = paths_.dev + "fb" + std::to_string(h);
        heads_[h].input = std::make_unique<HeadInput>(h, paths_, timings_);
    }
}

DeviceShell::~DeviceShell() = default;

int DeviceShell::Run() {
    // One group takes 128 + 4 + 32 * 128 = 4228 bytes, and 32 of them with the header 135428, so
    // the storage lives on the heap and is reused by each profile read.
    groups_.reset(new (std::nothrow) hv_server_groups);
    if (!groups_) {
        std::printf("cannot read profile from config file... bailing\n");
        return kFatal;
    }
    ReadProfiles();
    // Only this first read can turn automatic mode on. The read inside the loop refreshes the
    // other settings, and once the mode is dropped at the end of a cycle it stays off until Run is
    // called again.
    auto_connect_ = profiles_.auto_connect;
    if (auto_connect_) {
        programs_.SetMode(profiles_.width, profiles_.height, profiles_.depth);
        for (int h = 0; h < kHeadCount; ++h) Show(h, kPictureReconnect);
        std::this_thread::sleep_for(timings_.start_wait);
    }
    for (;;) {
        if (!auto_connect_ && !programs_.RunGui()) {
            std::printf("Error: GUI program return error status, bailing...\n");
            return kFatal;
        }
        stop_ = false;
        state_ = CycleState{};
        reconnect_at_.reset();
        for (Head& head : heads_) {
            // The blank delay is counted from the reset, not from the last key press of the cycle
            // before.
            head.display = DisplayState{true, Clock::now()};
            nodes_.ResetHead(head.number, head.fb_fd);
            std::this_thread::sleep_for(timings_.reset_settle);
        }
        ReadProfiles();
        bool chosen;
        {
            // No head thread runs yet, but ChooseServer expects the lock, which its other caller,
            // AfterAutomaticRun, needs.
            std::lock_guard<std::mutex> hold(mutex_);
            chosen = ChooseServer();
        }
        if (!chosen) return kFatal;
        RunCycle();
        if (state_.flags & kFlagStoppedAuto) auto_connect_ = false;
    }
}

void DeviceShell::ReadProfiles() { profiles_ = read_profiles(*groups_); }

// Runs at the start of a cycle and again when the leading head finds its server unreachable;
// `state_.rotation` carries over between those calls. On failure `server_` keeps its old value. A
// false result ends the shell when it comes from Run, but is only an input to the retry rule in
// AfterAutomaticRun.
bool DeviceShell::ChooseServer() {
    std::vector<std::string> servers;
    if (auto_connect_) {
        servers = selected_group_servers(*groups_);
        if (servers.empty()) {
            std::printf("no servers found in the group!\n");
            return false;
        }
    } else {
        const auto fixed = read_fixed_server(paths_.fixed_server);
        if (!fixed) {
            std::printf("Cannot open file.\n");
            return false;
        }
        servers.push_back(*fixed);
    }
    // The count is of the names handed over, not of the lines the listing program returns.
    state_.server_count = servers.size();
    const auto lines = programs_.ListServers(servers);
    if (!lines) {
        std::printf("popen refreshts failed!\n");
        return false;
    }
    const auto server = pick_server(*lines, auto_connect_, state_.server_count, state_.rotation);
    if (!server) return false;
    server_ = *server;
    return true;
}

void DeviceShell::RunCycle() {
    std::vector<std::thread> threads;
    bool failed = false;
    for (Head& head : heads_) {
        // Without the list the head still works: its descriptor stays -1, which poll ignores.
        if (!head.input->OpenList())
            std::printf("HID*** Error: cannot open /proc/bus/input/devices to scan new HID devices.\n");
        if (!head.input->HasDevices()) head.input->Scan();
        head.fb_fd = open(head.fb_path.c_str(), O_RDWR | O_CLOEXEC);
        if (head.fb_fd < 0) std::printf("can't open %s\n", head.fb_path.c_str());
        std::this_thread::sleep_for(timings_.thread_gap);
        try {
            // The input and the frame buffer must be open before this point, as the thread uses
            // them at once and closes them at its end. The captured reference stays valid because
            // `heads_` is a member and the threads are joined below.
            threads.emplace_back([this, &head] { HeadThread(head); });
        } catch (const std::system_error& error) {
            // Were the exception to leave this function, destroying the joinable threads already
            // in the vector would terminate the program.
            std::printf("Error return code from pthread_create() is %d\n", error.code().value());
            failed = true;
        }
        std::this_thread::sleep_for(timings_.thread_gap);
        std::this_thread::sleep_for(timings_.thread_settle);
        if (failed) break;
    }
    // Threads cannot be cancelled safely: a failed start stops the others.
    if (failed) stop_ = true;
    for (std::thread& thread : threads) thread.join();
}

void DeviceShell::HeadThread(Head& head) {
    if (auto_connect_) {
        AutomaticLoop(head);
    } else {
        ManualLoop(head);
    }
    head.input->Release();
    if (head.fb_fd >= 0) close(head.fb_fd);
    // The number may be given to another file once closed, and ResetHead sends its request to any
    // descriptor that is not negative.
    head.fb_fd = -1;
}

// The profile's delay is the library's value: bounded, so the product
// cannot overflow (a million minutes is as good as never).
Clock::duration DeviceShell::BlankDelay() const {
    constexpr uint32_t kLongestDelay = 1000000;
    // With a unit of one minute and a clock in nanoseconds, the bound gives 6e16, well below the
    // 9.2e18 a signed 64-bit count can hold.
    return std::min(profiles_.blank_delay, kLongestDelay) * timings_.blank_unit;
}

HeadInput::Turn DeviceShell::ReadTurn(Head& head) {
    const HeadInput::Turn turn = head.input->Read();
    // Taken after Read, which may have waited for the whole poll time. A press must move
    // `last_input` before the rule compares it with `now`.
    const Clock::time_point now = Clock::now();
    if (turn.input.pressed) head.display.last_input = now;
    const DisplayChange change = apply_display_rule(BlankDelay(), turn.activity, now, head.display);
    if (change != DisplayChange::kNone) {
        const bool up = change == DisplayChange::kUp;
        std::string error;
        if (!nodes_.SetDisplay(head.number, head.fb_fd, up, error))
            std::printf("head%d failed to %s display: %s\n", head.number, up ? "up" : "down", error.c_str());
    }
    std::fflush(stdout);
    return turn;
}

// Blocks until the client ends, so the head reads no input meanwhile and notices `stop_` only
// afterwards.
int DeviceShell::ConnectClient(Head& head) {
    head.idle = false;
    std::string server;
    {
        // The name is copied so that the lock is free during the client's run; the other heads
        // need it.
        std::lock_guard<std::mutex> hold(mutex_);
        server = server_;
    }
    const ProgramEnd end = programs_.RunClient(head.number, server);
    int result;
    if (end.signaled || end.status < 0) {
        std::printf("connect_wyx head%d fork exited unexpectedly!\n", head.number);
        std::fflush(stdout);
        result = -1;
    } else {
        nodes_.FramebufferRequest(head.number, head.fb_fd);
        result = end.status;
    }
    // Reached after a failed run as well; a head left busy would keep WaitAllIdle waiting until
    // `stop_` is set.
    head.idle = true;
    return result;
}

bool DeviceShell::AllIdle() const {
    for (const Head& head : heads_)
        if (!head.idle) return false;
    return true;
}

// Call it without `mutex_`: a head in ConnectClient marks itself busy first and then takes the
// lock, so it could not become idle while the waiter held it.
bool DeviceShell::WaitAllIdle() {
    while (!AllIdle()) {
        if (stop_) return false;
        std::this_thread::sleep_for(timings_.idle_check);
    }
    return true;
}

void DeviceShell::StopAutomaticConnection() {
    write_marker(paths_.auto_marker, "0");
    // Run sees the flag after the cycle and goes on in manual mode. Ending the cycle is left to
    // the caller, which sets `stop_`.
    state_.flags |= kFlagStoppedAuto;
}

void DeviceShell::AutomaticLoop(Head& head) {
    // Makes the first client start right after the first input turn, without a key press.
    head.connect_wanted = true;
    while (!stop_) {
        const HeadInput::Turn turn = ReadTurn(head);
        if (head.number == kLeadingHead) {
            std::lock_guard<std::mutex> hold(mutex_);
            const LeadingGate gate = leading_head_gate(state_.flags, turn.input.key, Clock::now(), gave_up_at_,
                                                       reconnect_at_, timings_.give_up_wait, timings_.esc_window);
            if (gate == LeadingGate::kStopAuto) {
                StopAutomaticConnection();
                stop_ = true;
                continue;
            }
            if (gate == LeadingGate::kReconnect) {
                // The stopped-auto flag is not set on this path, so the next cycle starts with a
                // fresh CycleState.
                unlink(paths_.auto_marker.c_str());
                Show(head.number, kPictureReconnect);
                stop_ = true;
                continue;
            }
            if (gate == LeadingGate::kLogoff) {
                StopAutomaticConnection();
                // The leading head is not running a client while it is here, so a busy head is
                // another one. The cycle ends only when that head's client has returned.
                if (!AllIdle()) Show(head.number, kPictureLogoff);
                state_.flags |= kFlagLoggedOff;
                stop_ = true;
                continue;
            }
            if (gate == LeadingGate::kHold) continue;
        }
        if (!head.connect_wanted || stop_) continue;
        // Cleared before the run, since AfterAutomaticRun may return early without deciding on a
        // retry.
        head.connect_wanted = false;
        AfterAutomaticRun(head, ConnectClient(head));
    }
}

void DeviceShell::AfterAutomaticRun(Head& head, int status) {
    ResultStep step;
    if (status < 0) {
        step.picture = kPictureUnknown;
    } else if (status == kClientUnreachable) {
        // A new server is chosen only once the clients of all heads have ended; a stop during the
        // wait skips the choice.
        if (!WaitAllIdle()) return;
        if (head.number == kLeadingHead) {
            std::lock_guard<std::mutex> hold(mutex_);
            step = unreachable_on_leading_head(ChooseServer(), state_);
            if (step.gave_up) gave_up_at_ = Clock::now();
        } else {
            // The extra wait leaves the leading head time to take the lock and choose first, as
            // this head decides from the shared flags.
            std::this_thread::sleep_for(timings_.idle_check);
            std::lock_guard<std::mutex> hold(mutex_);
            step = unreachable_on_other_head(state_.flags);
        }
    } else {
        std::lock_guard<std::mutex> hold(mutex_);
        if (head.number == kLeadingHead) {
            step = session_end_on_leading_head(status, state_);
            if (step.reconnect_now) reconnect_at_ = Clock::now();
        } else {
            step = session_end_on_other_head(state_.flags);
        }
    }
    if (!step.picture.empty()) Show(head.number, step.picture);
    // Without a retry this head starts no further client in this cycle, but its loop goes on
    // reading input.
    head.connect_wanted = step.retry;
}

void DeviceShell::ManualLoop(Head& head) {
    Show(head.number, kPicturePressAny);
    while (!stop_) {
        const int key = ReadTurn(head).input.key;
        if (key == 0) continue;
        // F5 on the leading head ends the cycle only while no client runs, which brings the GUI
        // program back. On the other heads it starts a client like any other key.
        if (head.number == kLeadingHead && key == kKeyF5) {
            if (AllIdle()) {
                stop_ = true;
            } else {
                Show(head.number, kPictureLogoff);
                std::this_thread::sleep_for(timings_.picture_pause);
                Show(head.number, kPicturePressAny);
            }
            continue;
        }
        const ManualStep step = manual_result(ConnectClient(head));
        if (!step.picture.empty()) Show(head.number, step.picture);
        if (step.pause) std::this_thread::sleep_for(timings_.picture_pause);
        Show(head.number, kPicturePressAny);
    }
}

}  // namespace hvdevshell

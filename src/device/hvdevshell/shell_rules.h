// The device shell's decisions as pure functions over its state: which head
// an input device belongs to, what one read of events means, when a display
// blanks, and what a client's exit status leads to. The loops in
// device_shell.cpp only act on these answers.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hvdevshell {

using Clock = std::chrono::steady_clock;

constexpr int kHeadCount = 3;
// The head whose user decides for all heads.
constexpr int kLeadingHead = 1;

// State flags of one cycle.
constexpr unsigned kFlagGaveUp = 1;
constexpr unsigned kFlagLoggedOff = 2;
constexpr unsigned kFlagTooManyErrors = 4;
constexpr unsigned kFlagStoppedAuto = 8;

// Exit statuses of the protocol client that the shell tells apart.
constexpr int kClientUnreachable = 4;
constexpr int kClientStopped = 0;
constexpr int kClientReadFailed = 5;
constexpr int kSessionErrorLimit = 10;

constexpr int kKeyEsc = 1;
constexpr int kKeyF5 = 63;

// Picture names, shown from the pictures folder.
constexpr std::string_view kPictureUnknown = "unknown.hvimg";
constexpr std::string_view kPictureCannotConnect = "cannotconnect.hvimg";
constexpr std::string_view kPictureWaiting = "waiting.hvimg";
constexpr std::string_view kPicturePressAny = "pressany.hvimg";
constexpr std::string_view kPictureReconnect = "reconnect.hvimg";
constexpr std::string_view kPictureLogoff = "logoff.hvimg";

// The head of an input device from its sysfs "uniq" text ("tovanehid<k>",
// head k / 2) or, failing that, its "phys" text ("usb-spear-ehci.0-1.<p>",
// head 3 - p); empty when neither names a head.
std::optional<int> head_of_input(std::string_view uniq, std::string_view phys);

// What one read from an input device says.
struct TurnInput {
    bool pressed = false;  // a press of something: restarts the idle time
    int key = 0;           // the key pressed, 0 for none (mouse buttons are none)
};
// Decodes the bytes of one read: the second event record decides.
TurnInput decode_events(const uint8_t* data, std::size_t size);

enum class DisplayChange { kNone, kUp, kDown };
struct DisplayState {
    bool up = true;
    Clock::time_point last_input{};
};
// The blanking rule for an idle delay (0: never blank), applied once per
// loop turn after the turn's presses have set `last_input`: activity (any
// readable device) brings a blanked display up and restarts the idle time.
// Updates `state` and says what to do with the display.
DisplayChange apply_display_rule(Clock::duration delay, bool activity, Clock::time_point now, DisplayState& state);

// The shared counters of a cycle (kept under the shell's mutex).
struct CycleState {
    unsigned flags = 0;
    int connect_failures = 0;
    int session_errors = 0;
    std::size_t server_count = 0;
    std::size_t rotation = 0;
};

// What a head does after its client ended.
struct ResultStep {
    std::string_view picture;  // empty: none
    bool retry = false;        // the head connects again
    bool reconnect_now = false;
    bool gave_up = false;
};
// Head 1 after an unreachable server, once the server was chosen again
// (`chosen`) or not.
ResultStep unreachable_on_leading_head(bool chosen, CycleState& state);
// Another head after an unreachable server.
ResultStep unreachable_on_other_head(unsigned flags);
// Head 1 after a session that ended with `status` (not 4, not negative).
ResultStep session_end_on_leading_head(int status, CycleState& state);
// Another head after a session end (not 4, not negative).
ResultStep session_end_on_other_head(unsigned flags);

// What head 1 does in a turn of the automatic loop, before connecting.
enum class LeadingGate {
    kConnect,    // go on: heads connect as wanted
    kHold,       // head 1 waits this turn
    kStopAuto,   // Esc after giving up: leave automatic connection
    kReconnect,  // start again with "reconnect"
    kLogoff,     // Esc just after a session: log off
};
LeadingGate leading_head_gate(unsigned flags, int key, Clock::time_point now, Clock::time_point gave_up_at,
                              std::optional<Clock::time_point> reconnect_at, std::chrono::milliseconds give_up_wait,
                              std::chrono::milliseconds esc_window);

// The picture shown after a client run in manual mode (before "pressany"),
// and whether to pause after it.
struct ManualStep {
    std::string_view picture;
    bool pause = false;
};
ManualStep manual_result(int status);

// The chosen server from the lines of the server-list program: the line at
// the rotation index; in group mode the index then moves on, back to 0 after
// the last server. Empty when there is no such line.
std::optional<std::string> pick_server(const std::vector<std::string>& lines, bool group_mode, std::size_t server_count,
                                       std::size_t& rotation);

// A line as the shell keeps it: at most 127 characters, the trailing
// newline removed.
std::string trim_line(std::string_view line);

}  // namespace hvdevshell

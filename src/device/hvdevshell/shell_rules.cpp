/*
 * Decides what the shell does next from values passed in, with no I/O, clock reads or locking of
 * its own. Input bytes become a TurnInput, whose key feeds leading_head_gate; client exit statuses
 * become a ResultStep or ManualStep. The leading head's result functions change CycleState and set
 * its flags, while the functions for other heads just read them. A leading result must therefore
 * be applied before the other heads ask, or they see the old flags and retry.
 */
#include "shell_rules.h"

#include <linux/input.h>

#include <charconv>
#include <cstring>

namespace hvdevshell {

namespace {

constexpr std::string_view kUniqPrefix = "tovanehid";
constexpr std::string_view kPhysPrefix = "usb-spear-ehci.0-1.";
constexpr uint16_t kMouseButtonFirst = 272;  // left, right, middle
constexpr uint16_t kMouseButtonLast = 274;
constexpr std::size_t kLineMax = 127;

// The number right after `prefix` at the start of `text`.
std::optional<int> number_after(std::string_view text, std::string_view prefix) {
    if (text.substr(0, prefix.size()) != prefix) return std::nullopt;
    const char* first = text.data() + prefix.size();
    int value = 0;
    // Parsing stops at the first non-digit, so the newline that ends a sysfs text does no harm. A
    // minus sign is accepted, which is why callers check the range.
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
    if (error != std::errc() || end == first) return std::nullopt;
    return value;
}

}  // namespace

std::optional<int> head_of_input(std::string_view uniq, std::string_view phys) {
    // Keyboards 0 to 5 map to heads 0 to 2, so 5 gives head 2, while 6 gives 3 and falls through
    // to the phys text. The test for negatives is needed because -1 / 2 is 0 and would pass as
    // head 0.
    if (const auto k = number_after(uniq, kUniqPrefix); k && *k >= 0 && *k / 2 < kHeadCount) return *k / 2;
    if (const auto port = number_after(phys, kPhysPrefix)) {
        // Ports count against the heads: port 1 is head 2, port 3 is head 0.
        const int head = 3 - *port;
        if (head >= 0 && head < kHeadCount) return head;
    }
    return std::nullopt;
}

TurnInput decode_events(const uint8_t* data, std::size_t size) {
    TurnInput turn;
    // A read shorter than two records counts as no press.
    if (size < 2 * sizeof(input_event)) return turn;
    input_event event;
    std::memcpy(&event, data + sizeof(input_event), sizeof event);
    // The event type is not checked here, so a mouse button such as 272 sets pressed while key
    // stays 0. Releases (0) and key repeats (2) do not count.
    if (event.value == 1 && event.code != 0) turn.pressed = true;
    if (event.type == EV_KEY && event.value == 1) {
        const bool mouse = event.code >= kMouseButtonFirst && event.code <= kMouseButtonLast;
        turn.key = mouse ? 0 : event.code;
    }
    return turn;
}

DisplayChange apply_display_rule(Clock::duration delay, bool activity, Clock::time_point now, DisplayState& state) {
    if (delay == Clock::duration::zero()) {
        if (state.up) return DisplayChange::kNone;
        state.up = true;
        return DisplayChange::kUp;
    }
    if (activity && !state.up) {
        // Without this the old idle time would still exceed the delay, and the next turn would
        // blank the display again.
        state.last_input = now;
        state.up = true;
        return DisplayChange::kUp;
    }
    if (state.up && now - state.last_input > delay) {
        state.up = false;
        return DisplayChange::kDown;
    }
    return DisplayChange::kNone;
}

ResultStep unreachable_on_leading_head(bool chosen, CycleState& state) {
    if (chosen) ++state.connect_failures;
    // With three servers the first two failures retry and the third gives up. When no server could
    // be chosen, it gives up at once without counting.
    if (chosen && std::size_t(state.connect_failures) < state.server_count) return {{}, true, false, false};
    state.flags |= kFlagGaveUp;
    return {kPictureCannotConnect, false, false, true};
}

ResultStep unreachable_on_other_head(unsigned flags) {
    if (flags & kFlagGaveUp) return {.picture = kPictureCannotConnect};
    return {{}, true, false, false};
}

ResultStep session_end_on_leading_head(int status, CycleState& state) {
    if (status == kClientStopped || status == kClientReadFailed) {
        // Statuses 0 and 5 break the run of errors. Otherwise ten errors in a row still retry, and
        // the eleventh sets the flag and stops.
        state.session_errors = 0;
    } else if (++state.session_errors > kSessionErrorLimit) {
        state.flags |= kFlagTooManyErrors;
        return {.picture = kPictureUnknown};
    }
    state.connect_failures = 0;
    return {{}, true, true, false};
}

ResultStep session_end_on_other_head(unsigned flags) {
    // Too many errors takes precedence over logged off when both flags are set.
    if (flags & kFlagTooManyErrors) return {.picture = kPictureUnknown};
    if (flags & kFlagLoggedOff) return {.picture = kPictureWaiting};
    return {{}, true, false, false};
}

LeadingGate leading_head_gate(unsigned flags, int key, Clock::time_point now, Clock::time_point gave_up_at,
                              std::optional<Clock::time_point> reconnect_at, std::chrono::milliseconds give_up_wait,
                              std::chrono::milliseconds esc_window) {
    if (flags & kFlagGaveUp) {
        // Esc has to be tested first, since any other key means reconnect.
        if (key == kKeyEsc) return LeadingGate::kStopAuto;
        if (now - gave_up_at > give_up_wait || key != 0) return LeadingGate::kReconnect;
        return LeadingGate::kHold;
    }
    if (!reconnect_at) return LeadingGate::kConnect;
    // The window includes its end. With 2 s, Esc at 1.5 s logs off, no key at 1.5 s holds, and 2.1
    // s connects whatever the key.
    const bool in_window = now - *reconnect_at <= esc_window;
    if (key == kKeyEsc && in_window) return LeadingGate::kLogoff;
    return in_window ? LeadingGate::kHold : LeadingGate::kConnect;
}

ManualStep manual_result(int status) {
    if (status < 0) return {.picture = kPictureUnknown};
    if (status == kClientUnreachable) return {.picture = kPictureCannotConnect, .pause = true};
    return {};
}

std::optional<std::string> pick_server(const std::vector<std::string>& lines, bool group_mode, std::size_t server_count,
                                       std::size_t& rotation) {
    const std::size_t index = group_mode ? rotation : 0;
    // Passing this check also proves server_count is not zero, so the modulo below is defined. On
    // failure the rotation stays where it was.
    if (index >= lines.size() || index >= server_count) return std::nullopt;
    if (group_mode) rotation = (rotation + 1) % server_count;
    return lines[index];
}

std::string trim_line(std::string_view line) {
    // The length is cut before the newline search, so a newline beyond character 127 has no
    // effect.
    line = line.substr(0, kLineMax);
    if (const auto newline = line.find('\n'); newline != std::string_view::npos) line = line.substr(0, newline);
    return std::string(line);
}

}  // namespace hvdevshell

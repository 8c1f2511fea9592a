/*
 * Runs an X.Org server as a sandboxed process and follows it through two channels: its stdout, for
 * the display number, and its log file, for everything else. The constructor writes the
 * configuration and then spawns the server; WaitReady has to succeed before Display gives a name
 * that probes can connect to. Waiting is done by checking the output or log gathered so far again
 * and again, through wait_until. The free functions at the end run a client once and turn its exit
 * status and output into their answer.
 */
#include "xorg_server.h"

#include <signal.h>

#include "build_tree.h"

namespace hvtest {

namespace {

constexpr const char* kXorgBinary = "/usr/lib/xorg/Xorg";
constexpr const char* kSystemModules = "/usr/lib/xorg/modules";
constexpr const char* kFolder = "/run/hv-xorg";

std::string in_folder(const char* name) { return std::string(kFolder) + "/" + name; }

}  // namespace

std::string xorg_config(const std::vector<XorgInputDevice>& inputs) {
    std::string text =
        "Section \"ServerFlags\"\n"
        "    Option \"AutoAddDevices\" \"false\"\n"
        "    Option \"AutoEnableDevices\" \"false\"\n"
        "    Option \"DontVTSwitch\" \"true\"\n"
        "EndSection\n"
        "Section \"Device\"\n"
        "    Identifier \"dummy\"\n"
        "    Driver \"dummy\"\n"
        "    VideoRam 16384\n"
        "EndSection\n"
        "Section \"Screen\"\n"
        "    Identifier \"screen\"\n"
        "    Device \"dummy\"\n"
        "    DefaultDepth 24\n"
        "EndSection\n";
    // Grows beside `text` in the loop, because each device needs both its own section and a
    // reference here: with automatic devices off, the layout is what brings it into the server.
    // The last return closes this section.
    std::string layout = "Section \"ServerLayout\"\n    Identifier \"layout\"\n    Screen \"screen\"\n";
    for (const XorgInputDevice& input : inputs) {
        text += "Section \"InputDevice\"\n    Identifier \"" + input.identifier + "\"\n    Driver \"" + input.driver +
                "\"\n";
        for (const auto& [name, value] : input.options) text += "    Option \"" + name + "\" \"" + value + "\"\n";
        text += "EndSection\n";
        layout += "    InputDevice \"" + input.identifier + "\"\n";
    }
    return text + layout + "EndSection\n";
}

size_t count_of(const std::string& haystack, const std::string& text) {
    size_t count = 0;
    // Goes on behind each match, so matches don't overlap: "aa" is in "aaa" once. `text` must not
    // be empty, since its length is what moves the search on.
    for (size_t at = haystack.find(text); at != std::string::npos; at = haystack.find(text, at + text.size())) ++count;
    return count;
}

XorgServer::XorgServer(Sandbox& box, const std::vector<XorgInputDevice>& inputs) : box_(box) {
    // Both files have to exist before Spawn, as the server reads them while it starts.
    box_.WriteFile(in_folder("xorg.conf"), xorg_config(inputs));
    // An own configuration folder keeps the host's snippets out.
    box_.WriteFile(in_folder("conf.d/00-none.conf"), "# nothing\n");
    // The display number on stdout tells when the server takes clients.
    process_ = box_.Spawn({kXorgBinary, "-displayfd", "1", "-noreset", "-nolisten", "tcp", "-config",
                           in_folder("xorg.conf"), "-configdir", in_folder("conf.d"), "-modulepath",
                           hvtest::BuildTreePath(HV_XORG_MODULE_DIR) + "," + kSystemModules, "-logfile",
                           in_folder("Xorg.log")});
}

bool XorgServer::WaitReady(std::chrono::milliseconds timeout) {
    const bool ready = wait_until(
        [&] {
            const std::string out = process_.Stdout();
            const size_t end = out.find('\n');
            // Without the newline the number may be half written, "1" of "12". A server that has
            // ended won't complete it, so the wait stops early instead of using up the time-out.
            if (end == std::string::npos) return !Running();
            display_ = ":" + out.substr(0, end);
            return true;
        },
        timeout);
    // The wait also succeeds when the server ended, and then `display_` is still empty.
    return ready && !display_.empty();
}

std::string XorgServer::Log() const { return box_.ReadFile(in_folder("Xorg.log")); }

bool XorgServer::WaitForLog(const std::string& text, size_t times, std::chrono::milliseconds timeout) const {
    // Counts from the start of the log, so to await a new message, pass one more than the count it
    // already has.
    return wait_until([&] { return count_of(Log(), text) >= times; }, timeout);
}

// Tests whether there is an exit status, not its value: a server that ended with 0 is not running
// either.
bool XorgServer::Running() { return !process_.Wait(std::chrono::milliseconds(0)); }

std::optional<int> XorgServer::Terminate(std::chrono::milliseconds timeout) {
    process_.Signal(SIGTERM);
    // No stronger signal follows a time-out, so the server may still be running then.
    return process_.Wait(timeout);
}

namespace {

std::vector<std::string> with_display(const std::string& display, std::vector<std::string> env) {
    env.push_back("DISPLAY=" + display);
    return env;
}

}  // namespace

LineProbe::LineProbe(Sandbox& box, const std::string& display, const std::string& program,
                     const std::vector<std::string>& env)
    : process_(box.Spawn({Binary(program)}, {.env = with_display(display, env)})) {}

bool LineProbe::WaitReady(std::chrono::milliseconds timeout) { return WaitForLine("ready", 1, timeout); }

bool LineProbe::WaitForLine(const std::string& line, size_t times, std::chrono::milliseconds timeout) {
    // The newline put in front lets the very first line match; the one behind keeps "ButtonPress 1
    // 5 5" from matching "ButtonPress 1 5 50".
    return wait_until([&] { return count_of("\n" + process_.Stdout(), "\n" + line + "\n") >= times; }, timeout);
}

KeyProbe::KeyProbe(Sandbox& box, const std::string& display, const std::vector<std::string>& env)
    : LineProbe(box, display, "hv-xkeyprobe", env) {}

PointerProbe::PointerProbe(Sandbox& box, const std::string& display, const std::vector<std::string>& env)
    : LineProbe(box, display, "hv-xpointerprobe", env) {}

namespace {

std::string pointer_probe_answer(Sandbox& box, const std::string& display, const std::vector<std::string>& args,
                                 const std::vector<std::string>& env = {}) {
    std::vector<std::string> argv{Binary("hv-xpointerprobe")};
    argv.insert(argv.end(), args.begin(), args.end());
    Process probe = box.Run(argv, {.env = with_display(display, env)});
    // A missing exit status is unequal to 0 too, so it gives an empty answer like a failure does,
    // such as status 2 for an unknown device.
    return probe.Wait(std::chrono::milliseconds(0)) == 0 ? probe.Stdout() : std::string();
}

}  // namespace

std::string query_pointer(Sandbox& box, const std::string& display, const std::vector<std::string>& env) {
    std::string answer = pointer_probe_answer(box, display, {"--query"}, env);
    // Turns "640 360\n" into "640 360"; back() needs the check for an empty answer first.
    if (!answer.empty() && answer.back() == '\n') answer.pop_back();
    return answer;
}

std::string input_device_labels(Sandbox& box, const std::string& display, const std::string& device) {
    return pointer_probe_answer(box, display, {"--labels", device});
}

bool change_bell_percent(Sandbox& box, const std::string& display, int percent) {
    Process probe =
        box.Run({Binary("hv-xkeyprobe"), "--bell-percent", std::to_string(percent)}, {.env = {"DISPLAY=" + display}});
    return probe.Wait(std::chrono::milliseconds(0)) == 0;
}

}  // namespace hvtest

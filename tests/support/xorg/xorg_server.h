// A real X.Org server inside a test's sandbox, for the session input
// drivers: the dummy video driver (Xvfb loads no input driver), automatic
// devices off, the build's module folder first on the module path, its own
// config and log file under "/run/hv-xorg".
//
//   hvtest::XorgServer server(box, {{"keyboard", "hvuhk", {{"HalvermootSession", "42"}}}});
//   ASSERT_TRUE(server.WaitReady()) << server.Log();
//   hvtest::KeyProbe probe(box, server.Display());
//   ASSERT_TRUE(probe.WaitReady());
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sandbox.h"

namespace hvtest {

struct XorgInputDevice {
    std::string identifier;
    std::string driver;
    std::vector<std::pair<std::string, std::string>> options;
};

// The server's configuration: a dummy screen and the given input devices.
std::string xorg_config(const std::vector<XorgInputDevice>& inputs);

class XorgServer {
public:
    XorgServer(Sandbox& box, const std::vector<XorgInputDevice>& inputs);

    // True once the server accepts clients (it wrote its display number).
    bool WaitReady(std::chrono::milliseconds timeout = 30s);
    // ":N"; empty before WaitReady.
    const std::string& Display() const { return display_; }
    // The server's log file so far.
    std::string Log() const;
    // Waits until `text` is in the log `times` times or more.
    bool WaitForLog(const std::string& text, size_t times = 1, std::chrono::milliseconds timeout = 20s) const;
    bool Running();
    // SIGTERM, then the exit status (nullopt on time-out).
    std::optional<int> Terminate(std::chrono::milliseconds timeout = 20s);
    Process& process() { return process_; }

private:
    Sandbox& box_;
    Process process_;
    std::string display_;
};

// How often `text` occurs in `haystack`.
size_t count_of(const std::string& haystack, const std::string& text);

// An X client of the fixture that prints "ready" and then one line per event
// it sees.
class LineProbe {
public:
    LineProbe(Sandbox& box, const std::string& display, const std::string& program,
              const std::vector<std::string>& env = {});
    bool WaitReady(std::chrono::milliseconds timeout = 20s);
    // Waits until `line` was printed `times` times or more.
    bool WaitForLine(const std::string& line, size_t times = 1, std::chrono::milliseconds timeout = 20s);
    std::string Output() { return process_.Stdout(); }

private:
    Process process_;
};

// The X key probe (`hv-xkeyprobe`): a window that has the focus and a line
// "KeyPress <code>" or "KeyRelease <code>" for every key event it gets.
class KeyProbe : public LineProbe {
public:
    // `env` adds to DISPLAY, for example XAUTHORITY.
    KeyProbe(Sandbox& box, const std::string& display, const std::vector<std::string>& env = {});
};

// The X pointer probe (`hv-xpointerprobe`): a window over the screen and a
// line "ButtonPress <button> <x> <y>" or "ButtonRelease <button> <x> <y>" for
// every button event it gets.
class PointerProbe : public LineProbe {
public:
    PointerProbe(Sandbox& box, const std::string& display, const std::vector<std::string>& env = {});
};

// The pointer's position on the display ("<x> <y>"), empty when it cannot be
// asked.
std::string query_pointer(Sandbox& box, const std::string& display, const std::vector<std::string>& env = {});

// The XInput button and axis labels of the named device, one "button <label>"
// or "axis <label>" line each; empty when there is no such device.
std::string input_device_labels(Sandbox& box, const std::string& display, const std::string& device);

// Changes the bell volume of the display's keyboards: the server hands each
// keyboard driver its control record, LEDs unchanged. True once done.
bool change_bell_percent(Sandbox& box, const std::string& display, int percent);

}  // namespace hvtest

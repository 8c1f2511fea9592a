// The device programs the shell runs, each with an argument vector and never
// through a shell: pictures, the screen mode, the GUI program, the server
// list and the protocol client.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell_setup.h"
#include "sys/run_program.h"

namespace hvdevshell {

class ShellPrograms {
public:
    explicit ShellPrograms(const ShellPaths& paths) : paths_(paths) {}

    // Shows a picture on a head and waits for the splash program.
    void ShowPicture(int head, std::string_view picture) const;
    void SetMode(uint32_t width, uint32_t height, uint32_t depth) const;
    // Runs the GUI program and, while it runs, the input poller; false when
    // the GUI program ended by a signal.
    bool RunGui() const;
    // Runs the server-list program with `servers` and reads one line per
    // server given; empty when the program cannot be started.
    std::optional<std::vector<std::string>> ListServers(const std::vector<std::string>& servers) const;
    // Runs the client script for a head and server; a script that cannot be
    // started counts as one that failed at once.
    ProgramEnd RunClient(int head, const std::string& server) const;

private:
    const ShellPaths& paths_;
};

}  // namespace hvdevshell

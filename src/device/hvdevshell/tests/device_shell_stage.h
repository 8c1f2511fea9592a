// The access device around hvdevshell inside a sandbox: its device programs
// as scripts that log each run as one line ("<name> <arguments>") to
// kProgramLog and exit with a scripted status, event nodes as FIFOs, the
// input devices' sysfs files on a private tmpfs, and the fake device
// library's file.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sandbox.h"

namespace hvdevshell_test {

using namespace hvtest;

constexpr const char* kDeviceFile = "/var/tmp/shell/device.ini";
constexpr const char* kProgramLog = "/var/tmp/shell/programs";
constexpr const char* kHeadLog = "/var/tmp/shell/heads";
// The client script's exit status, read at each run (0 when missing).
constexpr const char* kClientStatus = "/var/tmp/shell/client-status";

class DeviceShellStage {
public:
    explicit DeviceShellStage(Sandbox& box) : box_(box) {}

    // Writes the device programs, nodes and files; `device` is the fake
    // device library's file without its log key, `client_body` the end of
    // the client script (after it logged its run).
    void Prepare(const std::string& device, const std::string& fixed_server,
                 const std::string& client_body = "exit $(cat /var/tmp/shell/client-status 2>/dev/null || echo 0)") {
        for (const char* path : {"/usr/local/bin/splash", "/usr/bin/setmode", "/usr/local/bin/refreshts",
                                 "/usr/local/bin/application", "/usr/local/bin/ippoll", "/usr/bin/runwyx"}) {
            std::string body = "exit 0";
            if (std::string(path) == "/usr/local/bin/refreshts") body = "for s in \"$@\"; do echo \"$s\"; done";
            if (std::string(path) == "/usr/bin/runwyx") body = client_body;
            ASSERT_TRUE(box_.WriteFile(
                path, "#!/bin/sh\necho \"$(basename \"$0\") $*\" >> " + std::string(kProgramLog) + "\n" + body + "\n"));
        }
        ASSERT_EQ(box_.Run({"chmod", "755", "/usr/local/bin/splash", "/usr/bin/setmode", "/usr/local/bin/refreshts",
                            "/usr/local/bin/application", "/usr/local/bin/ippoll", "/usr/bin/runwyx"})
                      .Wait(0ms),
                  0);
        ASSERT_TRUE(box_.WriteFile("/usr/bin/wyx00", fixed_server + "\n"));
        ASSERT_TRUE(box_.WriteFile(kDeviceFile, device + "\nhead_log=" + kHeadLog + "\n"));
        ASSERT_TRUE(box_.WriteFile(kProgramLog, ""));
        ASSERT_EQ(box_.Run({"mount", "-t", "tmpfs", "hv-input", "/sys/class/input"}).Wait(0ms), 0);
        for (int head = 0; head < 3; ++head) {
            const std::string n = std::to_string(head);
            ASSERT_EQ(box_.Run({"mkfifo", "/dev/event" + n}).Wait(0ms), 0);
            ASSERT_TRUE(box_.WriteFile("/dev/fb" + n, ""));
            // Keyboard k belongs to head k / 2.
            ASSERT_TRUE(box_.WriteFile("/sys/class/input/event" + n + "/device/uniq",
                                       "tovanehid" + std::to_string(head * 2) + "\n"));
            ASSERT_TRUE(box_.WriteFile("/sys/class/input/event" + n + "/device/phys", ""));
        }
    }

    Process Start(const std::string& program) {
        SpawnOptions options;
        options.env = {std::string("HV_FAKE_DEVLIB=") + kDeviceFile};
        return box_.Spawn({program}, options);
    }

    // A press of `code` on the head's keyboard, as the second record.
    bool Press(int head, uint16_t code) {
        input_event records[2] = {};
        records[0].type = EV_MSC;
        records[1].type = EV_KEY;
        records[1].code = code;
        records[1].value = 1;
        const int fd = open(box_.Path("/dev/event" + std::to_string(head)).c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0) return false;
        const bool written = write(fd, records, sizeof records) == ssize_t(sizeof records);
        close(fd);
        return written;
    }

    std::vector<std::string> Runs() const {
        std::vector<std::string> lines;
        const std::string text = box_.ReadFile(kProgramLog);
        for (std::size_t start = 0; start < text.size();) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }

    // How often `line` was logged.
    int Count(const std::string& line) const {
        int count = 0;
        for (const std::string& run : Runs()) count += run == line;
        return count;
    }

    bool WaitForCount(const std::string& line, int count, std::chrono::milliseconds timeout = 30s) const {
        return wait_until([&] { return Count(line) >= count; }, timeout);
    }

    static std::string Picture(int head, const std::string& picture) {
        return "splash /dev/fb" + std::to_string(head) + " 30 /usr/local/bin/logo.hvimg 55 /usr/local/bin/" + picture;
    }

    std::string Log() const { return box_.ReadFile(kProgramLog); }

private:
    Sandbox& box_;
};

}  // namespace hvdevshell_test

// The tests of the PAM modules and their TerminalServer client: the real
// hvltsd with one device session on display 100 of hvdm's recording test
// module, or in the daemon's place the fake TerminalServer, which answers
// with errors or not at all, in the test's sandbox.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

#include "device_session_fixture.h"

namespace hvtest {

class TerminalSessionTest : public DeviceSessionE2E {
protected:
    // Serial "0001234" on head 0: station 1234, station id 4936, display 100.
    static constexpr uint32_t kStationId = 4936;
    static constexpr const char* kSerial = "0001234";
    static constexpr const char* kStationName = "P-4936";
    // What hvdm's test module records, one line per call ("start ...", "stop N").
    static constexpr const char* kCalls = "/run/HalvermootDM/dm_test.calls";
    static constexpr const char* kFakeRecord = "/run/fake-terminal-server.calls";

    // Lines of kCalls that begin with `prefix`.
    size_t CallCount(const std::string& prefix) {
        std::istringstream lines(ReadFile(kCalls));
        size_t count = 0;
        for (std::string line; std::getline(lines, line);) count += line.rfind(prefix, 0) == 0;
        return count;
    }

    // Returns once hvdm has started display 100 and the daemon answers for it.
    void StartDeviceSession() {
        hvdev::DeviceProfile profile;
        profile.descriptor.serial = kSerial;
        profile.descriptor.width = 1024;
        profile.descriptor.height = 768;
        profile.descriptor.depth = 16;
        StartWithDevice(profile);
        ASSERT_TRUE(wait_until([&] { return CallCount("start 4936 ") == 1; }, 30s)) << ReadFile(kCalls);
        ASSERT_TRUE(wait_until([&] { return SessionIdOf(":100.0") == std::to_string(kStationId); }, 30s));
    }

    // GetSessionId as root through dbus-send: the number, or "" on a failure.
    std::string SessionIdOf(const std::string& screen) {
        Process p = box_.Run({"dbus-send", "--system", "--print-reply=literal", "--dest=com.Halvermoot.TerminalServer",
                              "/com/Halvermoot/TerminalServer", "com.Halvermoot.TerminalServer.GetSessionId",
                              "string:" + screen});
        const std::string out = p.Stdout();
        const size_t last = out.find_last_not_of(" \n");
        const size_t first = out.find_last_of(' ', last);
        return last == std::string::npos ? "" : out.substr(first + 1, last - first);
    }

    // The daemon's GetSessionList, as root through dbus-send.
    std::string Listed(const std::string& user, const std::string& state) {
        Process p = box_.Run({"dbus-send", "--system", "--print-reply=literal", "--reply-timeout=20000",
                              "--dest=com.Halvermoot.TerminalServer", "/com/Halvermoot/TerminalServer",
                              "com.Halvermoot.TerminalServer.GetSessionList", "string:" + user, "string:" + state});
        return p.Stdout();
    }

    // The fake in `mode` ("error" or "silent"), recording each call in kFakeRecord.
    void StartFake(const char* mode) {
        fake_ = box_.Spawn({Binary("hv-fake-terminal-server"), mode, kFakeRecord});
        ASSERT_TRUE(wait_until([&] { return box_.NameOwner("com.Halvermoot.TerminalServer").has_value(); }, 20s))
            << fake_->Stderr();
    }

    // Ends the fake and forgets what it recorded.
    void StopFake() {
        fake_->Signal(SIGTERM);
        fake_->Wait(20s);
        fake_.reset();
        box_.Run({"rm", "-f", kFakeRecord});
        ASSERT_TRUE(wait_until([&] { return !box_.NameOwner("com.Halvermoot.TerminalServer").has_value(); }, 20s));
    }

    std::optional<Process> fake_;
};

}  // namespace hvtest

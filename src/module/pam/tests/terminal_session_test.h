// The tests of the PAM modules and their TerminalServer client: the real
// hvltsd with one device session on a display of hvdm's recording test
// module, or in its place the fake TerminalServer, in the test's sandbox.
#pragma once

#include <optional>
#include <sstream>
#include <string>

#include "device_session_fixture.h"

namespace pam_test {

using namespace std::chrono_literals;

// What hvdm's test module records, one line per call ("start ...", "stop N").
constexpr const char* kCalls = "/run/HalvermootDM/dm_test.calls";
constexpr const char* kFakeRecord = "/run/fake-terminal-server.calls";
// Serial "0001234" on head 0: station 1234, station id 4936, display 100.
constexpr const char* kSerial = "0001234";
constexpr const char* kStationName = "P-4936";

class TerminalSessionTest : public DeviceSessionE2E {
protected:
    // Lines of kCalls that begin with `prefix`.
    size_t CallCount(const std::string& prefix) {
        std::istringstream lines(ReadFile(kCalls));
        size_t count = 0;
        for (std::string line; std::getline(lines, line);) count += line.rfind(prefix, 0) == 0;
        return count;
    }

    // Returns once hvdm has started the session's display.
    void StartDeviceSession() {
        hvdev::DeviceProfile profile;
        profile.descriptor.serial = kSerial;
        profile.descriptor.width = 1024;
        profile.descriptor.height = 768;
        profile.descriptor.depth = 16;
        StartWithDevice(profile);
        ASSERT_TRUE(hvtest::wait_until([&] { return CallCount("start 4936 ") == 1; }, 30s)) << ReadFile(kCalls);
    }

    // The daemon's GetSessionList, as root through dbus-send.
    std::string Listed(const std::string& user, const std::string& state) {
        hvtest::Process p =
            box_.Run({"dbus-send", "--system", "--print-reply=literal", "--reply-timeout=20000",
                      "--dest=com.Halvermoot.TerminalServer", "/com/Halvermoot/TerminalServer",
                      "com.Halvermoot.TerminalServer.GetSessionList", "string:" + user, "string:" + state});
        return p.Stdout();
    }

    // The fake in `mode` ("error" or "silent"), recording into kFakeRecord.
    void StartFake(const char* mode) {
        fake_ = box_.Spawn({hvtest::Binary("hv-fake-terminal-server"), mode, kFakeRecord});
        ASSERT_TRUE(
            hvtest::wait_until([&] { return box_.NameOwner("com.Halvermoot.TerminalServer").has_value(); }, 20s))
            << fake_->Stderr();
    }

    std::optional<hvtest::Process> fake_;
};

}  // namespace pam_test

// The PAM modules' tests that ask the daemon: hvdm and hvltsd in the
// sandbox with one device session on display 100, or, in the daemon's
// place, the fake TerminalServer that answers with errors or not at all.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "device_session_fixture.h"

namespace hvtest {

class TerminalSessionTest : public DeviceSessionE2E {
protected:
    // Serial "0001234" on head 0: station 1234, station id 4936, display 100.
    static constexpr uint32_t kStationId = 4936;
    static constexpr const char* kFakeRecord = "/run/fake-terminal-server.calls";

    // Returns once the daemon answers for display 100 (hvdm has started it).
    void StartDeviceSession() {
        hvdev::DeviceProfile profile;
        profile.descriptor.serial = "0001234";
        profile.descriptor.width = 1024;
        profile.descriptor.height = 768;
        profile.descriptor.depth = 16;
        StartWithDevice(profile);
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

    // "error" or "silent", recording each call in kFakeRecord.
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

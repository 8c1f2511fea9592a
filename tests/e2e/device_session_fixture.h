// hvdm with its recording test module and hvltsd in the test's sandbox, and
// one device test client that has done its handshake: the start of every
// end-to-end test that drives a device's session by hand.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "build_tree.h"
#include "daemon_start.h"
#include "device_test_client.h"
#include "dm_sandbox.h"

class DeviceSessionE2E : public hvdm_test::DmSandboxTest {
protected:
    void StartWithDevice(const hvdev::DeviceProfile& profile,
                         const std::string& module_file = hvtest::BuildTreePath(HVDM_TEST_MODULE),
                         const std::string& module = "test") {
        InstallModule(module_file, module);
        WriteFile("/etc/halvermoot/dm.conf", "module=" + module + "\n");
        hvdm_ = StartDaemon();
        hvltsd_ = hvtest::spawn_hvltsd(box_);
        ASSERT_TRUE(hvtest::wait_for_hvltsd(box_)) << hvltsd_->Stderr();
        const int fd = box_.ConnectTcp(hvtest::kDevicePort);
        ASSERT_GE(fd, 0);
        device_ = std::make_unique<hvdev::DeviceTestClient>(fd);
        const hvdev::HandshakeResult handshake = device_->Handshake(profile);
        ASSERT_TRUE(handshake.accepted) << handshake.failure << handshake.critical_text;
    }

    std::optional<hvtest::Process> hvdm_;
    std::optional<hvtest::Process> hvltsd_;
    std::unique_ptr<hvdev::DeviceTestClient> device_;
};

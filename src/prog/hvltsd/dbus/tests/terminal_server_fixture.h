// The real hvltsd in a private sandbox with a recording stand-in for the
// host's shutdown tool and a network session made through the local
// request server, for the tests of its TerminalServer.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "daemon_start.h"
#include "netapi/client/cli_tcp.h"
#include "netapi/message.h"
#include "records/device_record.h"
#include "records/identity.h"
#include "records/record_bytes.h"

namespace hvtest {

constexpr uid_t kNobody = 65534;
constexpr const char* kFakeShutdown = "/etc/halvermoot/fake-shutdown";
constexpr const char* kShutdownRecord = "/etc/halvermoot/shutdown-args";

struct BusReply {
    int status = -1;
    std::string out;
    std::string err;
};

// The device record of a network device at `station` (model 3000, so no
// identity query), as its link process hands it to the request server.
inline DeviceRecord network_device_record(uint32_t station) {
    DeviceRecord record = make_device_record();
    record.device_type = DEVICE_TYPE_NETWORK;
    record.station_id = station;
    record.model_code = 3000;
    record.width = 1024;
    record.height = 768;
    record.depth = 16;
    return record;
}

class TerminalServerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The host's shutdown tool stands in as a script that records its arguments.
        ASSERT_TRUE(box_.WriteFile(kFakeShutdown, std::string("#!/bin/sh\necho \"$@\" >> ") + kShutdownRecord + "\n"));
        ASSERT_EQ(chmod(box_.Path(kFakeShutdown).c_str(), 0755), 0);
        ASSERT_TRUE(box_.WriteFile("/etc/halvermoot/korrel.conf",
                                   std::string("[terminalserver]\nShutdownTool=") + kFakeShutdown + "\n"));
        daemon_ = spawn_hvltsd(box_);
        ASSERT_TRUE(wait_for_hvltsd(box_)) << daemon_.Stderr();
    }

    // A dbus-send call of `member` as `uid`.
    BusReply Call(const std::string& member, const std::vector<std::string>& args = {}, uid_t uid = 0) {
        std::vector<std::string> argv = {"dbus-send",
                                         "--system",
                                         "--print-reply=literal",
                                         "--reply-timeout=20000",
                                         "--dest=com.Halvermoot.TerminalServer",
                                         "/com/Halvermoot/TerminalServer",
                                         "com.Halvermoot.TerminalServer." + member};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunAs(argv, uid);
    }

    BusReply RunAs(const std::vector<std::string>& argv, uid_t uid, std::vector<std::string> env = {}) {
        Process p = box_.Run(argv, {.uid = uid, .gid = uid, .env = std::move(env), .capture_output = true}, 30s);
        BusReply reply;
        reply.status = p.Wait(0ms).value_or(-1);
        reply.out = p.Stdout();
        reply.err = p.Stderr();
        return reply;
    }

    // A network session of station 44 on display 12 with `program` (none
    // when empty), made through the local request server.
    void MakeSession(const std::string& program) {
        CliTcp client(5s);
        in_sandbox_network(box_, [&] { ASSERT_TRUE(client.Connect("127.0.0.1", kNetApiPort)); });
        const auto bytes = record_bytes(network_device_record(44));
        ASSERT_EQ(client.CreateSession(0, 0, 1, 0, bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
        if (!program.empty()) {
            ASSERT_EQ(client.SetSessionProgram(44, program.c_str(), static_cast<uint32_t>(program.size() + 1)), 0);
        }
        ASSERT_EQ(client.StartSession(SESSION_KEY_STATION, 44), 0);
        ASSERT_EQ(client.SetDisplayNumber(44, 12), kNetApiDisplaySet);
    }

    bool DaemonAlive() { return !daemon_.Wait(0ms).has_value(); }

    Sandbox box_;
    Process daemon_;
};

}  // namespace hvtest

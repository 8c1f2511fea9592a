// com.Halvermoot.SystemServer of the real hvltsd in a private sandbox,
// called through dbus-send as root and as an unprivileged user.
#include "api_server_fixture.h"

using namespace hvtest;

namespace {

// A path inside the sandbox, read and written through box_, so the host's own file is not touched.
constexpr const char* kCustomConf = "/etc/gdm/custom.conf";
constexpr const char* kCustomConfText = "[daemon]\nTimedLoginEnable=false\n";

class SystemServerBus : public ApiServerFixture {
protected:
    void SetUp() override {
        ApiServerFixture::SetUp();
        // The display manager's settings, as a host with one has them.
        ASSERT_TRUE(box_.WriteFile(kCustomConf, kCustomConfText));
    }
};

// Reads a little-endian 32-bit number: the bytes 9, 0, 0, 0 give 9. A record too short for it
// gives 0xDEADBEEF, which fails the comparisons below without reading past the end. The last byte
// is widened before its shift because a value of 128 or more would otherwise reach the sign bit of
// an int.
uint32_t u32_at(const std::vector<uint8_t>& bytes, size_t offset) {
    if (bytes.size() < offset + 4) return 0xDEADBEEF;
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
           static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

TEST_F(SystemServerBus, ProductTextsAndPaths) {
    const BusValue console = bus_wide("/usr/sbin/hv-console", true);
    // Each reply is compared as a whole, so a missing, extra or reordered value fails as well as a
    // wrong one. The leading bus_int(0) is part of the answer, apart from the exit status of the
    // call.
    const std::pair<std::string, std::vector<BusValue>> cases[] = {
        {"GetKRProductName", {bus_int(0), bus_wide("Korrel P-series", true)}},
        {"GetManagementConsoleFullPath", {bus_int(0), console}},
        // The same path: the host has no update program of its own.
        {"GetUpdateWizardAppFullPath", {bus_int(0), console}},
        {"GetTerminalList", {bus_int(0), bus_bytes({}), bus_int(0)}},
    };
    for (const auto& [member, reply] : cases) {
        const ApiReply answer = System(member);
        EXPECT_EQ(answer.status, 0) << member << ": " << answer.err;
        EXPECT_EQ(answer.values, reply) << member;
    }

    const ApiReply about = System("GetKorrelAboutDetails");
    // Must stop the test on a mismatch, since the lines below index the values. The last three are
    // only counted.
    ASSERT_EQ(about.values.size(), 6u) << about.err;
    EXPECT_EQ(about.values[0], bus_int(0));
    EXPECT_EQ(about.values[1], bus_wide("2012/12/07", true));
    EXPECT_EQ(about.values[2], bus_wide("3.2.2.8", true));
}

TEST_F(SystemServerBus, SystemInfoTakesTheScreenAndAnswersTheWholeRecord) {
    MakeSession("/usr/bin/xterm");
    for (const uint32_t screen : {0u, 12u, 3u}) {
        const ApiReply reply = System("GetSystemInfo", {"uint32:" + std::to_string(screen)});
        ASSERT_EQ(reply.values.size(), 2u) << screen << ": " << reply.err;
        EXPECT_EQ(reply.values[0], bus_int(0));
        const std::vector<uint8_t>& record = reply.values[1].bytes;
        // The last number read starts at offset 68 and takes four bytes, so it ends exactly at 72.
        ASSERT_EQ(record.size(), 72u) << screen;
        EXPECT_EQ(u32_at(record, 68), 9u) << "family mask, screen " << screen;
        EXPECT_NE(record[0], 0) << "host name, screen " << screen;
        if (screen == 12) {
            EXPECT_LT(u32_at(record, 64), 600u) << "the session's uptime, started just now";
        }
    }
}

TEST_F(SystemServerBus, HostAutoLoginIsWrittenAndReadBack) {
    // The order matters, since each read shows what the step before it left. The first array is
    // the user name with two bytes a letter, low byte first: 110,0 is "n", and the six pairs come
    // back as "nobody".
    const std::pair<std::vector<std::string>, std::vector<BusValue>> steps[] = {
        {{"SetHostAutoLogin", "array:byte:110,0,111,0,98,0,111,0,100,0,121,0", "array:byte:"}, {bus_int(0)}},
        {{"GetHostAutoLogin"}, {bus_int(0), bus_bool(true), bus_wide("nobody", true)}},
        {{"DisableHostAutoLogin"}, {bus_int(0)}},
        // Disabled, the user stays configured.
        {{"GetHostAutoLogin"}, {bus_int(0), bus_bool(false), bus_wide("nobody", true)}},
    };
    for (const auto& [call, reply] : steps) {
        // The first text is the member and the rest are its arguments; with a single text the
        // range is empty.
        const ApiReply answer = System(call[0], std::vector<std::string>(call.begin() + 1, call.end()));
        EXPECT_EQ(answer.status, 0) << call[0] << ": " << answer.err;
        EXPECT_EQ(answer.values, reply) << call[0];
    }
    // The file itself is checked too, since the replies alone would not show that the settings
    // reached it.
    const std::string conf = box_.ReadFile(kCustomConf);
    EXPECT_NE(conf.find("AutomaticLogin=nobody"), std::string::npos) << conf;
    EXPECT_NE(conf.find("AutomaticLoginEnable=False"), std::string::npos) << conf;
    EXPECT_NE(conf.find("TimedLoginEnable=false"), std::string::npos) << "other settings kept: " << conf;
}

TEST_F(SystemServerBus, AnUnprivilegedCallerIsRefusedEveryMember) {
    // The arguments have the same types as in the tests above, so a refusal here comes from who is
    // calling and not from what was sent.
    const std::pair<std::string, std::vector<std::string>> calls[] = {
        {"GetKorrelAboutDetails", {}},
        {"GetUpdateWizardAppFullPath", {}},
        {"GetKRProductName", {}},
        {"GetManagementConsoleFullPath", {}},
        {"GetSystemInfo", {"uint32:0"}},
        {"GetHostAutoLogin", {}},
        {"SetHostAutoLogin", {"array:byte:110,0", "array:byte:"}},
        {"DisableHostAutoLogin", {}},
        {"GetTerminalList", {}},
    };
    for (const auto& [member, args] : calls) {
        const ApiReply reply = System(member, args, kNobody);
        EXPECT_NE(reply.status, 0) << member;
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_EQ(reply.err.rfind(kAccessDeniedReply, 0), 0u) << member << ": " << reply.err;
    }
    EXPECT_EQ(box_.ReadFile(kCustomConf), kCustomConfText) << "nothing written";
    EXPECT_TRUE(DaemonAlive());
}

}  // namespace

// Per-station settings in korrel.conf, automatic log-in, and the identity
// query that a session of an older network device makes when it is created.
#include <arpa/inet.h>
#include <endian.h>

#include <functional>

#include "clientlib/keld_wire.h"
#include "fake_device.h"
#include "session_fixture.h"

namespace {

// Runs a session's settings calls against configuration files and compares both the values read
// back and the text left in the file. The fixture's Make builds a session from a DeviceRecord,
// while env carries the file path and the query port, so a test sets env before the Make that
// depends on it. The device query tests put a FakeDevice behind that port, answering through
// identity_reply, and judge the result by DeviceName and VersionText straight after Make, without
// a Start.
constexpr const char* kKorrelWithComment =
    "# kept by every writer\n"
    "[video]\n"
    "EnableOp4=true\n";

TEST_F(SessionTest, KeyboardSettingsRoundTripInTheStationGroup) {
    write_text(env.korrel_conf, kKorrelWithComment);
    auto session = Make(make_record(DEVICE_TYPE_NETWORK, 77));
    // All three start as true, so the false values below must have been written by the call.
    bool num = true, caps = true, scroll = true;
    EXPECT_EQ(session->GetInitialKeyboard(&num, &caps, &scroll), 0);
    EXPECT_FALSE(num || caps || scroll) << "missing keys read as false";

    EXPECT_EQ(session->SetInitialKeyboard(true, false, true), 0);
    EXPECT_EQ(session->GetInitialKeyboard(&num, &caps, &scroll), 0);
    EXPECT_TRUE(num);
    EXPECT_FALSE(caps);
    EXPECT_FALSE(scroll) << "scroll lock is never kept";

    const std::string text = read_text(env.korrel_conf);
    EXPECT_NE(text.find("# kept by every writer"), std::string::npos);
    // One match over the group name and both keys fixes their order as well: station 77 gives
    // [P-77], then NumLock, then CapsLock.
    EXPECT_NE(text.find("[P-77]\nNumLock=true\nCapsLock=false\n"), std::string::npos) << text;
}

TEST_F(SessionTest, AutostartComesFromTheProgramFieldFirst) {
    auto session = Make(make_record(DEVICE_TYPE_NETWORK, 77));
    // Filled with x so that empty strings prove the call wrote them; having nothing stored is a
    // success, not an error.
    std::string program = "x", folder = "x";
    EXPECT_EQ(session->GetAutostart(program, folder), 0);
    EXPECT_EQ(program, "");
    EXPECT_EQ(folder, "");

    // The lone byte 0xE9 at the end is Latin-1 and not valid UTF-8, so a store that insisted on
    // UTF-8 would fail here.
    EXPECT_EQ(session->SetAutostart("/usr/bin/caf\xe9", "/srv/app"), 0);
    session->GetAutostart(program, folder);
    EXPECT_EQ(program, "/usr/bin/caf\xe9") << "Latin-1 kept";
    EXPECT_EQ(folder, "/srv/app");

    session->SetProgram("/opt/kiosk");
    session->GetAutostart(program, folder);
    EXPECT_EQ(program, "/opt/kiosk");
    // The stored folder belongs to the stored program, so /srv/app must not be paired with
    // /opt/kiosk.
    EXPECT_EQ(folder, "");
}

// A rewrite that cannot be made is reported, and the file stays as it was.
TEST_F(SessionTest, SettingsThatCannotBeWrittenAreReported) {
    // The second line is neither a group header nor a key with a value. The write has to give up
    // on it, because rewriting the file without that line would lose it.
    constexpr const char* kBadLine = "[video]\nthis line is no key\n";
    struct Case {
        const char* name;
        std::function<int(Session&)> write;
    };
    const Case cases[] = {
        {"keyboard", [](Session& s) { return s.SetInitialKeyboard(true, true, false); }},
        {"autostart", [](Session& s) { return s.SetAutostart("/usr/bin/kiosk", "/srv"); }},
    };
    auto session = Make(make_record(DEVICE_TYPE_NETWORK, 77));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_text(env.korrel_conf, kBadLine);
        EXPECT_EQ(c.write(*session), -1) << "a file that cannot be read";
        EXPECT_EQ(read_text(env.korrel_conf), kBadLine);

        // The directory "missing" does not exist, so nothing can be opened or created at this
        // path. A second session is made while env holds it, and env is put back because the next
        // case writes its file there again.
        const std::string conf = env.korrel_conf;
        env.korrel_conf = dir.Path() + "/missing/korrel.conf";
        auto homeless = Make(make_record(DEVICE_TYPE_NETWORK, 78));
        EXPECT_EQ(c.write(*homeless), -1) << "a file that cannot be locked";
        env.korrel_conf = conf;
    }
}

TEST_F(SessionTest, AutologinIsTheStationsEntry) {
    auto session = Make(make_record(DEVICE_TYPE_NETWORK, 77));
    // Written after the session was made, so the entry has to be read when it is asked for, not
    // kept from creation.
    write_text(dir.File("autologin.conf"), "[P-77]\nAutologinUser=anna\nAutologinEnable=true\n");
    bool enabled = false;
    std::string user;
    session->GetAutologin(&enabled, user);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(user, "anna");

    session->DisableAutologin();
    session->GetAutologin(&enabled, user);
    EXPECT_FALSE(enabled);
}

// An older device answers the identity query from loopback.
std::vector<uint8_t> identity_reply(const FakeDevice::Bytes& request) {
    IdentityRequestHeader header{};
    // Copies no more than the request holds; after a short datagram the rest of the header stays
    // zero.
    std::memcpy(&header, request.data(), std::min(request.size(), sizeof header));
    KeldInfoReply reply{};
    reply.type = htole16(kKeldInfoReplyType);
    // The sequence goes back in the byte order it came in, so it is not converted, unlike the type
    // and the markers, which start as host values.
    reply.sequence = header.sequence;
    reply.marker1 = reply.marker2 = htole32(kKeldIdentityMarker);
    std::memcpy(reply.firmware_text, "B1234567", 8);
    // Ten letters and two spaces of padding; the test expects "front-desk", so the session has to
    // trim the end.
    std::memcpy(reply.host_name, "front-desk  ", 12);
    std::vector<uint8_t> datagram(400, 0);
    std::memcpy(datagram.data(), &reply, sizeof reply);
    return datagram;
}

// The name becomes the suffix of the test's name, where gtest accepts only letters, digits and
// underscores.
struct QueryCase {
    const char* name;
    uint32_t type;
    uint32_t model;
    bool asked;
};

class DeviceQuery : public SessionTest, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(DeviceQuery, OnlyOlderNetworkDevicesAreAsked) {
    const QueryCase c = GetParam();
    FakeDevice device([](FakeDevice& d, const FakeDevice::Bytes& request, const sockaddr_in& from) {
        d.Reply(identity_reply(request), from);
    });
    // Port and address must both be in place before Make, since the query goes out while the
    // session is created.
    env.device_query_port = device.Port();
    DeviceRecord record = make_record(c.type, 77);
    record.model_code = c.model;
    record.device_address = device.Address();
    auto session = Make(record);

    EXPECT_EQ(device.Requests().size(), c.asked ? 1u : 0u);
    if (c.asked) {
        EXPECT_EQ(session->DeviceName(), "front-desk");
        EXPECT_NE(session->VersionText().find(", B1234567"), std::string::npos) << session->VersionText();
    } else {
        EXPECT_EQ(session->DeviceName(), "");
    }
}

// Models 299 and 300 pin both sides of the limit. The USB box has a model far below it, so only
// its type can keep it from being asked.
INSTANTIATE_TEST_SUITE_P(Cases, DeviceQuery,
                         ::testing::Values(QueryCase{"OlderNetwork", DEVICE_TYPE_NETWORK, 299, true},
                                           QueryCase{"NewerNetwork", DEVICE_TYPE_NETWORK, 300, false},
                                           QueryCase{"UsbBox", DEVICE_TYPE_USB_BOX, 12, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The handler takes the request and sends nothing, so Make has to come back without an answer. A
// comma in the version text would mean firmware text had been appended, as in ", B1234567".
TEST_F(SessionTest, ASilentOlderDeviceKeepsItsTexts) {
    FakeDevice device([](FakeDevice&, const FakeDevice::Bytes&, const sockaddr_in&) {});
    env.device_query_port = device.Port();
    DeviceRecord record = make_record(DEVICE_TYPE_NETWORK, 77);
    record.model_code = 120;
    record.device_address = device.Address();
    auto session = Make(record);
    EXPECT_EQ(session->DeviceName(), "");
    EXPECT_EQ(session->VersionText().find(","), std::string::npos);
}

}  // namespace

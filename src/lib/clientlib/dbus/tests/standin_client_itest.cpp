// The station and system clients against the bus stand-in, for the answers
// the real daemon never gives: short replies, odd texts, errors, negative
// results with outputs, a three-station terminal and a USB box.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "records/record_list_reader.h"
#include "standin_fixture.h"
#include "station_client.h"
#include "station_server_proxy.h"
#include "system_client.h"

using namespace hvtest;

namespace {

// The daemon's records are packed: a test compares their fields by value
// (unary +), never binding a reference to one.

constexpr uint8_t kUntouched = 0xCD;

// With "--short" the replies bring the result but lack the outputs. The test first shows what the
// generated proxy does with such a reply and then that the clients built on it behave alike: the
// result is passed on and the caller's variables keep their values.
TEST_F(StandinFixture, ShortRepliesLeaveEveryOutputAsItWas) {
    StartStandin({"--short"});
    Client([] {
        // The proxy's references, as generated.
        ComHalvermootStationServerInterface proxy("com.Halvermoot.StationServer", "/com/Halvermoot/StationServer",
                                                  QDBusConnection::systemBus());
        QByteArray list("keep");
        uint count = 9;
        // QDBusReply reads the first argument as the return value, so the reply is valid although
        // the further out-arguments are missing; `list` and `count` are then left alone.
        const QDBusReply<int> reply = proxy.GetSessionList(list, count);
        ASSERT_TRUE(reply.isValid()) << qPrintable(reply.error().message());
        EXPECT_EQ(reply.value(), 0);
        EXPECT_EQ(list, QByteArray("keep"));
        EXPECT_EQ(count, 9u);

        // The clients: the result arrives, the outputs stay.
        HvStationClient station;
        uint32_t id = 0x21;
        const uint8_t kept[] = {1, 2, 3};
        ByteBuffer sessions(kept, 3);
        uint32_t session_count = 9;
        EXPECT_EQ(station.GetSessionList(&sessions, &session_count), 0);
        EXPECT_EQ(std::vector<uint8_t>(sessions.Units().begin(), sessions.Units().end()),
                  std::vector<uint8_t>(kept, kept + 3));
        EXPECT_EQ(session_count, 9u);
        // The flags start mixed, so setting them all to true or all to false would change one of
        // the two checked below.
        bool num = false, caps = true, scroll = false;
        EXPECT_EQ(station.GetInitialKeyboard(&id, &num, &caps, &scroll), -3);
        EXPECT_FALSE(num);
        EXPECT_TRUE(caps);
        uint8_t info[kStationInformationRecordSize];
        // The record is filled with a known byte first; otherwise an untouched byte could not be
        // told from a written one.
        std::memset(info, kUntouched, sizeof info);
        EXPECT_EQ(station.GetStationInformation(&id, info), -3);
        EXPECT_EQ(info[0], kUntouched);
        WideBuffer serial = wide(u"old");
        EXPECT_EQ(station.GetDeviceSN(&id, &serial), 0);
        EXPECT_EQ(text_of(serial), u"old");

        HvSystemClient system;
        WideBuffer texts[5] = {wide(u"a"), wide(u"b"), wide(u"c"), wide(u"d"), wide(u"e")};
        EXPECT_EQ(system.GetKorrelAboutDetails(&texts[0], &texts[1], &texts[2], &texts[3], &texts[4]), 0);
        EXPECT_EQ(text_of(texts[4]), u"e");
        SystemInfoRecord record;
        std::memset(&record, kUntouched, sizeof record);
        EXPECT_EQ(system.GetSystemInfo(&record), 0);
        EXPECT_EQ(record.host_name[0], kUntouched);
    });
}

// Each output follows its own rule for when an answer is stored, and the calls below go through
// these rules one by one. The log read at the end then shows in which form the arguments went over
// the bus.
TEST_F(StandinFixture, AnswersFillTheOutputsTheirResultAllows) {
    StartStandin();
    Client([] {
        HvStationClient station;
        EXPECT_EQ(station.IsValid(), 0);
        uint32_t id = 0x21;

        // An odd-length text drops its last byte.
        WideBuffer serial = wide(u"old");
        EXPECT_EQ(station.GetDeviceSN(&id, &serial), 0);
        EXPECT_EQ(text_of(serial), u"AB");

        // A negative result keeps the texts but not the flags.
        WideBuffer program = wide(u"prog"), folder = wide(u"dir");
        EXPECT_EQ(station.GetOneProgramRunning(&id, &program, &folder), -3);
        EXPECT_EQ(text_of(program), u"prog");
        EXPECT_EQ(text_of(folder), u"dir");
        bool num = false, caps = false, scroll = false;
        EXPECT_EQ(station.GetInitialKeyboard(&id, &num, &caps, &scroll), -3);
        // All three flags were false and are now set although the result is -3, unlike the texts
        // above.
        EXPECT_TRUE(num && caps && scroll);

        // The station information whatever the result, but only what arrived.
        uint8_t info[kStationInformationRecordSize];
        std::memset(info, kUntouched, sizeof info);
        EXPECT_EQ(station.GetStationInformation(&id, info), -3);
        EXPECT_EQ(info[0], 0xAB);
        // Fifty bytes arrive: index 49 is the last one written and index 50 the first one left as
        // it was.
        EXPECT_EQ(info[49], 0xAB);
        EXPECT_EQ(info[50], kUntouched);

        // A D-Bus error is a failed call: nothing filled.
        bool enabled = true;
        WideBuffer user = wide(u"keep");
        EXPECT_EQ(station.GetAutoLogin(&id, &enabled, &user), -1);
        EXPECT_TRUE(enabled);
        EXPECT_EQ(text_of(user), u"keep");

        uint32_t terminal = 40;
        int32_t terminal_station = 0;
        EXPECT_EQ(station.GetStationForTerminal(&terminal, 2, &terminal_station), 0);
        EXPECT_EQ(terminal_station, 42);
        uint32_t key = 7, found = 0;
        EXPECT_EQ(station.GetKorrelStationFromPID(&key, &found), 0);
        // The key 7 comes back as 0x100 + 7, which ties the answer to this call's argument.
        EXPECT_EQ(found, 0x107u);
        int32_t index = -1;
        EXPECT_EQ(station.GetCurrentResolution(&id, &index), 0);
        EXPECT_EQ(index, 5);
        uint32_t value = 0;
        EXPECT_EQ(station.GetGlobalPropertyUINT32(3, 4, &value), 0);
        // 3 + 4 gives 7 in either order; the log entry checked at the end shows that the order is
        // right too.
        EXPECT_EQ(value, 7u);

        ByteBuffer list;
        uint32_t count = 0;
        EXPECT_EQ(station.GetSessionList(&list, &count), 0);
        EXPECT_EQ(count, 2u);
        const auto sessions = read_station_session_list(list.Units(), count);
        ASSERT_EQ(sessions.size(), 2u);
        EXPECT_EQ(sessions[1].station_id, 0x22u);
    });
    // Read after the child has ended, when its calls have all been made.
    const std::vector<std::string> calls = Calls();
    // Plain integers where the service takes them, station arrays elsewhere.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "GetStationForTerminal 40 2"), calls.end());
    // 33 is 0x21 in decimal: this call sends the id as a plain integer.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "GetStationInformation 33"), calls.end());
    // Here the key 7 travels as four bytes, lowest first, and is logged in hex.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "GetKorrelStationFromPID 07000000"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "GetGlobalPropertyUINT32 3 4"), calls.end());
}

// Changing the mode of one station affects its whole terminal. The client first asks for the
// terminal's information, closes all three stations, sets the resolution once and starts the
// stations again.
TEST_F(StandinFixture, SetDisplayModeRestartsEveryStationOfTheTerminalAroundOneChange) {
    StartStandin();
    Client([] {
        HvStationClient station;
        uint32_t id = 0x21;
        // 1280x960 maps to resolution index 4, the number in the SetResolution entry below.
        const DisplayMode mode = make_display_mode(1280, 960, 16, 60);
        EXPECT_EQ(station.SetDisplayMode(&id, &mode), 0);
    });
    // The whole log is compared, so an additional call or another order fails as well. 21000000 is
    // the id 0x21 as little-endian bytes, and the ids of the other two stations follow it.
    EXPECT_EQ(Calls(), (std::vector<std::string>{
                           "GetTerminalInformation 21000000",
                           "CloseSession 21000000",
                           "CloseSession 22000000",
                           "CloseSession 23000000",
                           "SetResolution 21000000 4",
                           "StartSession 21000000",
                           "StartSession 22000000",
                           "StartSession 23000000",
                       }));
}

// A fake xrandr on PATH that logs its arguments and exits with `status`.
void install_fake_xrandr(const Sandbox& box, int status) {
    // Each run appends one line with its arguments, so the log shows how often the program ran and
    // in which order.
    ASSERT_TRUE(box.WriteFile("/tmp/fakebin/xrandr",
                              "#!/bin/sh\necho \"$@\" >> /run/xrandr.log\nexit " + std::to_string(status) + "\n"));
    // The script cannot be run from PATH without its execute bits. chmod is called outside the
    // sandbox, so it needs the path that box.Path gives for the file.
    ASSERT_EQ(chmod(box.Path("/tmp/fakebin/xrandr").c_str(), 0755), 0);
}

TEST_F(StandinFixture, AUsbBoxIsRotatedLocallyWithXrandr) {
    StartStandin();
    // The child's PATH names /tmp/fakebin first, so this script is found before an installed
    // xrandr.
    install_fake_xrandr(box_, 0);
    Client(
        [] {
            HvStationClient station;
            uint32_t usb_box = 0x31, network = 0x32;
            // Starts at a value that none of the calls stores, so the 1 below must come from the
            // client.
            int32_t rotation = -9;
            EXPECT_EQ(station.SetDisplay90DegreesRightRotation(&usb_box, 5), 0);
            EXPECT_EQ(station.GetDisplay90DegreesRightRotation(&usb_box, &rotation), 0);
            // The requested 5 is reduced to 5 % 4 = 1, both for xrandr and for what the client
            // remembers.
            EXPECT_EQ(rotation, 1);
            // -1 turns into 3 and is passed on as "-o 3".
            EXPECT_EQ(station.SetDisplay90DegreesRightRotation(&usb_box, -1), 0);
            // Not a USB box: the daemon's answer, nothing run, the rotation kept.
            EXPECT_EQ(station.SetDisplay90DegreesRightRotation(&network, 2), static_cast<ApiResult>(0xFFCEFF20));
            EXPECT_EQ(station.GetDisplay90DegreesRightRotation(&network, &rotation), 0);
            // Still the 3 set for the USB box, although another station is asked about: the
            // remembered rotation is not kept by station, and the call for the network station did
            // not change it.
            EXPECT_EQ(rotation, 3);
        },
        {"DISPLAY=", "PATH=/tmp/fakebin:/usr/bin:/bin"});
    // Two lines for three set calls, since the one for the network station ran nothing.
    EXPECT_EQ(box_.ReadFile("/run/xrandr.log"), "-o 1\n-o 3\n");
}

TEST_F(StandinFixture, XrandrsExitStatusReachesTheCaller) {
    StartStandin();
    install_fake_xrandr(box_, 3);
    Client(
        [] {
            HvStationClient station;
            uint32_t usb_box = 0x31;
            // The exit status 3 comes back negated. A positive value has another meaning, as the
            // second half of the test shows.
            EXPECT_EQ(station.SetDisplay90DegreesRightRotation(&usb_box, 0), -3);
        },
        {"DISPLAY=", "PATH=/tmp/fakebin:/usr/bin:/bin"});
    // Without the program at all: "could not be started".
    Client(
        [] {
            HvStationClient station;
            uint32_t usb_box = 0x31;
            // The fake script still exists, but /nowhere is the whole PATH, so the program is not
            // found and the result is a positive 2.
            EXPECT_EQ(station.SetDisplay90DegreesRightRotation(&usb_box, 0), 2);
        },
        {"DISPLAY=", "PATH=/nowhere"});
}

TEST_F(StandinFixture, TheCallersDisplayNumberIsWhatItAsksFor) {
    StartStandin();
    // One value of DISPLAY with what both clients make of it: the station client's result and the
    // bus call expected from each of them.
    struct Case {
        const char* display;
        ApiResult station_result;  // of GetStationForDisplay
        const char* station_call;  // what the stand-in hears, or null
        const char* system_call;
    };
    // From "host:12.1" comes 12, sent as the bytes 0c000000 by one client and as a plain 12 by the
    // other. Without a number the clients differ: the station client fails without asking the
    // service, while the system client asks for display 0.
    const Case cases[] = {
        {":3.1", 0, "GetKorrelStationFromPID 03000000", "GetSystemInfo 3"},
        {"host:12.1", 0, "GetKorrelStationFromPID 0c000000", "GetSystemInfo 12"},
        {":0.0", 0, "GetKorrelStationFromPID 00000000", "GetSystemInfo 0"},
        {"", kApiNoSessionOnDisplay, nullptr, "GetSystemInfo 0"},
        {"nocolon", kApiNoSessionOnDisplay, nullptr, "GetSystemInfo 0"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(box_.WriteFile(kStandinLog, ""));
        // A new child for each case, because the environment is set before the application object
        // and the clients are made. An empty `display` gives "DISPLAY=", which unsets the
        // variable.
        Client(
            [&] {
                HvStationClient station;
                uint32_t found = 0;
                EXPECT_EQ(station.GetStationForDisplay(&found), c.station_result);
                HvSystemClient system;
                SystemInfoRecord record{};
                EXPECT_EQ(system.GetSystemInfo(&record), 0);
                // At most the record's 72 bytes of the 80 answered.
                EXPECT_EQ(record.host_name[0], 0x5A);
            },
            {std::string("DISPLAY=") + c.display});
        // Built in the order in which the child calls, with the station call left out where none
        // is expected.
        std::vector<std::string> expected;
        if (c.station_call) expected.push_back(c.station_call);
        expected.push_back(c.system_call);
        EXPECT_EQ(Calls(), expected) << c.display;
    }
}

TEST_F(StandinFixture, SystemClientFillsTextsListsAndTheRecord) {
    StartStandin();
    Client([] {
        HvSystemClient system;
        EXPECT_EQ(system.IsValid(), 0);
        WideBuffer texts[5];
        EXPECT_EQ(system.GetKorrelAboutDetails(&texts[0], &texts[1], &texts[2], &texts[3], &texts[4]), 0);
        // Half the answered bytes, the terminating unit included.
        EXPECT_EQ(texts[0].Count(), 11u);
        // Ten characters and the zero make 11 units, from 22 answered bytes. The length is given
        // because the literal would otherwise end at its zero.
        EXPECT_EQ(text_of(texts[0]), std::u16string(u"2026-12-17\0", 11));
        EXPECT_EQ(text_of(texts[4]), std::u16string(u"notice\0", 7));

        // Neither the size nor the count starts at zero, so both zeros below must come from the
        // answer.
        ByteBuffer list = ByteBuffer(4);
        uint32_t count = 5;
        EXPECT_EQ(system.GetTerminalList(&list, &count), 0);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(list.Count(), 0u);

        WideBuffer path = wide(u"keep");
        // The service's own failure code reaches the caller as it is, and the text is kept, as
        // with other negative results.
        EXPECT_EQ(system.GetUpdateWizardAppFullPath(&path), static_cast<ApiResult>(0xFFCEFF1F));
        EXPECT_EQ(text_of(path), u"keep");

        bool enabled = false;
        WideBuffer user;
        EXPECT_EQ(system.GetHostAutoLogin(&enabled, &user), 0);
        EXPECT_TRUE(enabled);
        // No zero at the end this time: the buffer takes the units as answered and adds no
        // terminator.
        EXPECT_EQ(text_of(user), u"root");

        WideBuffer name = wide(u"ann"), password = wide(u"pw");
        EXPECT_EQ(system.SetHostAutoLogin(&name, &password), 0);
    });
    // "ann" is sent as the bytes 61 00 6e 00 6e 00, lowest byte first and without a terminating
    // unit. Only the last entry is looked at, because the calls above are logged too.
    EXPECT_EQ(Calls().back(), "SetHostAutoLogin 61006e006e00 70007700");
}

// Some operations are answered by the client alone. They are called first and one forwarded call
// follows, so a log with that single entry proves that the others sent nothing.
TEST_F(StandinFixture, OperationsAnsweredHereMakeNoBusTraffic) {
    StartStandin();
    Client([] {
        HvStationClient station;
        uint32_t id = 0x21;
        ByteBuffer list;
        uint32_t count = 0;
        EXPECT_EQ(station.GetStationList(&list, &count), kApiNotImplemented);
        EXPECT_EQ(station.Reserved41(), kApiNotImplemented);
        uint32_t modes_count = 0;
        DisplayMode* modes = nullptr;
        EXPECT_EQ(station.GetDisplayModes(&id, &modes_count, &modes), 0);
        // The array belongs to the caller and comes from new[], so it is released with delete[].
        delete[] modes;
        int32_t rotation = 0;
        EXPECT_EQ(station.GetDisplay90DegreesRightRotation(&id, &rotation), 0);
        HvSystemClient system;
        uint32_t value = 0;
        EXPECT_EQ(system.GetSystemProperty(1, &value), kApiNotImplemented);
        EXPECT_EQ(system.Reserved5(), kApiNotImplemented);
        // A last forwarded call, so the log is known to be complete.
        bool available = false;
        EXPECT_EQ(station.IsConsoleAvailable(&id, &available), 0);
        EXPECT_TRUE(available);
    });
    // The comparison is with the complete log, so constructing the two clients must not have made
    // a logged call either.
    EXPECT_EQ(Calls(), std::vector<std::string>{"IsConsoleAvailable 21000000"});
}

// Each call hands out a new array that the caller releases; the client's
// own memory is never in it.
TEST_F(StandinFixture, EachCallOfTheModesGivesTheCallerANewArray) {
    StartStandin();
    Client([] {
        // Held by pointer so that the client can be destroyed in the middle of the test while the
        // arrays are still in use.
        auto station = std::make_unique<HvStationClient>();
        uint32_t id = 0x21;
        uint32_t first_count = 0, second_count = 0;
        DisplayMode* first = nullptr;
        DisplayMode* second = nullptr;
        ASSERT_EQ(station->GetDisplayModes(&id, &first_count, &first), 0);
        ASSERT_EQ(station->GetDisplayModes(&id, &second_count, &second), 0);
        // From here the arrays are released when the work ends; the array form of unique_ptr
        // matches their new[].
        const std::unique_ptr<DisplayMode[]> first_owned(first), second_owned(second);
        ASSERT_EQ(first_count, 7u);
        ASSERT_EQ(second_count, 7u);
        // Both arrays are alive at this point, so different addresses mean separate memory and not
        // a reused block.
        EXPECT_NE(first, second);
        // The first list outlives the second call and the client itself.
        first[0].width = 1;
        // The client goes before the arrays are read again, so a list that pointed into it would
        // no longer be valid.
        station.reset();
        EXPECT_EQ(+first[0].width, 1u);
        EXPECT_EQ(+first[6].width, 1360u);
        // The width written into the first list does not show up in the second.
        EXPECT_EQ(+second[0].width, 800u);
    });
}

TEST_F(StandinFixture, WithoutAnXDisplayTheModesCarryRateZero) {
    StartStandin();
    Client([] {
        HvStationClient station;
        uint32_t id = 0x21;
        uint32_t count = 0;
        DisplayMode* modes = nullptr;
        ASSERT_EQ(station.GetDisplayModes(&id, &count, &modes), 0);
        const std::unique_ptr<DisplayMode[]> owned(modes);
        ASSERT_EQ(count, 7u);
        // The modes are still listed without a display; only their rate is 0.
        EXPECT_EQ(+modes[0].refresh_rate, 0);
        // Width, height, depth and rate start at values that differ from the expected ones, so
        // each check below proves that its field was written.
        DisplayMode current = make_display_mode(1, 2, 3, 4);
        // This field is not part of the answer; the marker shows that the call leaves it alone.
        current.zero_12 = 0x55;
        EXPECT_EQ(station.GetCurrentDisplayMode(&id, &current), 0);
        EXPECT_EQ(+current.width, 1440u);
        EXPECT_EQ(+current.height, 900u);
        EXPECT_EQ(+current.depth, 16);
        EXPECT_EQ(+current.refresh_rate, 0);
        EXPECT_EQ(+current.zero_12, 0x55u);
    });
}

}  // namespace

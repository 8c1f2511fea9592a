// Every per-station operation of the station API against each situation it
// can meet: no request server, a server without its list, an unknown
// station, and a session of each device type.
#include <functional>

#include "config/autologin.h"
#include "netapi/message.h"
#include "records/resolution_table.h"
#include "tray_fixture.h"
#include "trays/station_tray.h"

namespace {

// Checks the result codes of StationTray against a table of operations crossed with situations,
// then the behaviour that a code alone cannot show, such as out values, session states and removal
// from the list. The fixture registers one session for each device type, and the tests choose
// between a working session list, one without a server and one that cannot be had. Trays are cheap
// views over these sources: a test may build several, and what one changes in a session or in
// korrel.conf is there for the next.
constexpr uint32_t kNetwork = 5;
constexpr uint32_t kPciCard = pci_station_id(1, 2);
constexpr uint32_t kUsbBox = 7;
constexpr uint32_t kOtherType = 9;
// Must stay out of the fixture's Add calls, since the unknown station column depends on no session
// having this id.
constexpr uint32_t kUnknown = 11;
constexpr uint32_t kOtherDeviceType = 4;

// The order is a contract: the value indexes Row::expected and the situations texts, so a new
// situation goes into all three at the same place. Being scoped, its names can repeat those of the
// station constants above.
enum class Situation { kNoServer, kNoList, kUnknownStation, kNetwork, kPciCard, kUsbBox, kOtherType };

struct Row {
    const char* operation;
    // Gets the interface rather than the tray, and a pointer because the API takes its station ids
    // by address. List operations ignore the pointer.
    std::function<ApiResult(IHvStationApi&, uint32_t*)> call;
    // In the order of Situation.
    ApiResult expected[7];
};

// Short names keep each row's seven results on one line. Plain 0 and -1 in the rows are the API's
// own results for success and for a refusal without a code of its own.
constexpr ApiResult kA = kApiFailed, kB = kApiNoSessionList, kC = kApiNoSession;
constexpr ApiResult kL = kApiListUnavailable, kSelf = kApiCallerPerforms, kNo = kApiNotSupportedForDevice;
constexpr ApiResult kType = kApiUnknownDeviceType;

class StationTrayGuards : public TrayTest {
protected:
    // Sessions are added before any tray exists, and none is started, so the table describes
    // sessions that are merely listed.
    StationTrayGuards() {
        Add(DEVICE_TYPE_NETWORK, kNetwork);
        Add(DEVICE_TYPE_PCI_STATION, kPciCard);
        Add(DEVICE_TYPE_USB_BOX, kUsbBox);
        Add(kOtherDeviceType, kOtherType);
        // The card's resolution as its driver reports it.
        write_text(dir.File("stations"), "card: 1 station: 2 video: /dev/v sound: /dev/s resolution: 1024x768x16\n");
    }

    ApiResult Run(const Row& row, Situation situation) {
        // The casts give the branches one common type; the fixture's sources are of different
        // classes, and the conditional operator would not find their shared base by itself.
        ISessionListSource& from = situation == Situation::kNoServer ? static_cast<ISessionListSource&>(no_server)
                                   : situation == Situation::kNoList ? static_cast<ISessionListSource&>(no_list)
                                                                     : source;
        StationTray tray(from, {dir.File("korrel.conf"), dir.File("hv-console")});
        // Without a server or a list the station stays kNetwork, which is a listed one. The
        // failure expected in those two columns therefore comes from the source and not from a bad
        // id.
        uint32_t station = kNetwork;
        switch (situation) {
        case Situation::kUnknownStation: station = kUnknown; break;
        case Situation::kPciCard: station = kPciCard; break;
        case Situation::kUsbBox: station = kUsbBox; break;
        case Situation::kOtherType: station = kOtherType; break;
        default: break;
        }
        // The operation gets the address of a local, so an id changed by one call cannot reach the
        // next cell.
        return row.call(tray, &station);
    }
};

TEST_F(StationTrayGuards, ResultByOperationAndSituation) {
    // These out values are shared by all rows through the lambdas' references and keep whatever
    // the last call left. The table compares result codes only; values are checked in the tests of
    // their own.
    bool flag = false, flag2 = false, flag3 = false;
    int32_t index = 0;
    DisplayMode mode{};
    TerminalInformationRecord info{};
    ByteBuffer list;
    uint32_t count = 0;
    WideBuffer text, text2;
    DisplayMode* modes = nullptr;
    const Row rows[] = {
        // operation                no server, no list, unknown, network, PCI card, USB box, other type
        {"GetDeviceSN",
         [&](IHvStationApi& a, uint32_t* s) { return a.GetDeviceSN(s, &text); },
         {kA, kB, kC, 0, 0, 0, 0}},
        {"GetDisplayModes",
         [&](IHvStationApi& a, uint32_t* s) { return a.GetDisplayModes(s, &count, &modes); },
         {kA, kB, kC, -1, -1, -1, -1}},
        {"GetCurrentDisplayMode",
         [&](IHvStationApi& a, uint32_t* s) { return a.GetCurrentDisplayMode(s, &mode); },
         {kA, kB, kC, 0, 0, 0, 0}},
        {"SetDisplayMode",
         [&](IHvStationApi& a, uint32_t* s) { return a.SetDisplayMode(s, &mode); },
         {kA, kB, kC, 0, 0, kSelf, kType}},
        {"SetDisplay90DegreesRightRotation",
         [&](IHvStationApi& a, uint32_t* s) { return a.SetDisplay90DegreesRightRotation(s, 1); },
         {kA, kB, kC, kNo, kNo, kSelf, kType}},
        {"GetDisplay90DegreesRightRotation",
         [&](IHvStationApi& a, uint32_t* s) { return a.GetDisplay90DegreesRightRotation(s, &index); },
         {kA, kB, kC, kNo, kNo, kSelf, kType}},
        {"DisableAutoLogin",
         [&](IHvStationApi& a, uint32_t* s) { return a.DisableAutoLogin(s); },
         {kA, kB, kC, 0, 0, 0, 0}},
        {"GetAutoLogin",
         [&](IHvStationApi& a, uint32_t* s) { return a.GetAutoLogin(s, &flag, &text); },
         {kA, kB, kC, 0, 0, 0, 0}},
        {"SetOneProgramRunning",
         [&](IHvStationApi& a, uint32_t* s) {
             // Built anew for each call, so that every column passes the same texts whatever an
             // earlier call did with its buffers.
             WideBuffer program = wide("/usr/bin/kiosk"), folder = wide("/srv");
             return a.SetOneProgramRunning(s, &program, &folder);
         },
         {kA, kB, kC, 0, 0, 0, 0}},
        {"GetOneProgramRunning",
         [&](IHvStationApi& a, uint32_t* s) { return a.GetOneProgramRunning(s, &text, &text2); },
         {kA, kB, kC, 0, 0, 0, 0}},
        {"GetInitialKeyboard",
         [&](IHvStationApi& a, uint32_t* s) { return a.GetInitialKeyboard(s, &flag, &flag2, &flag3); },
         {kA, kB, kC, 0, 0, 0, 0}},
        {"SetInitialKeyboard",
         [&](IHvStationApi& a, uint32_t* s) { return a.SetInitialKeyboard(s, true, false, false); },
         {kA, kB, kC, 0, 0, 0, 0}},
        // Resolutions belong to a card's stations only.
        {"SetResolution",
         [&](IHvStationApi& a, uint32_t* s) {
             int32_t wanted = 2;
             return a.SetResolution(s, &wanted);
         },
         {kL, kL, -1, -1, 0, -1, -1}},
        {"GetCurrentResolution",
         [&](IHvStationApi& a, uint32_t* s) { return a.GetCurrentResolution(s, &index); },
         {kL, kL, -1, -1, 0, -1, -1}},
        {"GetTerminalInformation",
         [&](IHvStationApi& a, uint32_t* s) { return a.GetTerminalInformation(s, &info); },
         {kL, kL, 0, 0, 0, 0, 0}},
        {"GetSessionList",
         [&](IHvStationApi& a, uint32_t*) { return a.GetSessionList(&list, &count); },
         {kL, kL, 0, 0, 0, 0, 0}},
        {"GetStationList",
         [&](IHvStationApi& a, uint32_t*) { return a.GetStationList(&list, &count); },
         {kL, kL, 0, 0, 0, 0, 0}},
        {"IsConsoleAvailable",
         [&](IHvStationApi& a, uint32_t* s) { return a.IsConsoleAvailable(s, &flag); },
         {0, 0, 0, 0, 0, 0, 0}},
    };
    const char* situations[] = {"no server", "no list", "unknown station", "network",
                                "PCI card",  "USB box", "other type"};
    for (const Row& row : rows) {
        // Column 5 of the SetDisplayMode row, for example, becomes Situation::kUsbBox, runs with
        // station 7 and has to give kSelf, while column 6 uses station 9 and has to give kType.
        // Setters that succeed leave their effects behind for later cells, so an expected code
        // must not depend on an untouched korrel.conf.
        for (int column = 0; column < 7; ++column) {
            // An EXPECT rather than an ASSERT, so one wrong cell does not hide the others; the
            // message names the operation and the situation.
            EXPECT_EQ(Run(row, static_cast<Situation>(column)), row.expected[column])
                << row.operation << ", " << situations[column];
        }
    }
}

// A network session's resolution index is never made up from the card table.
TEST_F(StationTrayGuards, CurrentResolutionComesFromTheCardsTable) {
    StationTray tray(source, {dir.File("korrel.conf")});
    uint32_t station = kPciCard;
    int32_t index = -1;
    ASSERT_EQ(tray.GetCurrentResolution(&station, &index), 0);
    // The expected index is looked up from the same 1024x768x16 that the fixture wrote for card 1,
    // station 2, so the test survives a reordering of the table.
    EXPECT_EQ(index, find_resolution(1024, 768, 16));

    station = kNetwork;
    // Set back to -1 because the card's index is still in the variable and would otherwise make
    // the next check meaningless.
    index = -1;
    EXPECT_EQ(tray.GetCurrentResolution(&station, &index), -1);
    EXPECT_EQ(index, -1) << "left untouched";
}

TEST_F(StationTrayGuards, StationForDisplay) {
    SessionHolder session;
    ASSERT_TRUE(List().FindByStation(kPciCard, session));
    // The display number is put on the session directly, without starting it, so the lookup has to
    // go by the number alone. Display 13 is left free for the case without a match.
    session->SetDisplayNumber(12);
    struct Case {
        ISessionListSource* from;
        uint32_t display;
        ApiResult result;
        uint32_t station;
    };
    const Case cases[] = {
        {&source, 12, 0, kPciCard},
        {&source, 13, kApiNoSessionOnDisplay, 0},
        {&no_server, 12, kApiFailed, 0},
        {&no_list, 12, kApiNoSessionList, 0},
    };
    for (const Case& c : cases) {
        StationTray tray(*c.from, {dir.File("korrel.conf")});
        // The station starts at 0, which is also what the failing cases expect: a lookup that
        // finds nothing must not write an id.
        uint32_t display = c.display, station = 0;
        EXPECT_EQ(tray.GetKorrelStationFromPID(&display, &station), c.result) << c.display;
        EXPECT_EQ(station, c.station) << c.display;
        // Asked last, as it is handed the same variable. The answer is the same for all three
        // sources, so this operation does not depend on the session list.
        EXPECT_EQ(tray.GetStationForDisplay(&station), kApiCallerPerforms);
    }
}

TEST_F(StationTrayGuards, StartAndCloseByStation) {
    StationTray tray(source, {dir.File("korrel.conf")});
    uint32_t station = kUnknown;
    EXPECT_EQ(tray.StartSession(&station), -1);
    EXPECT_EQ(tray.CloseSession(&station), -1);

    station = kNetwork;
    EXPECT_EQ(tray.StartSession(&station), 0);
    // The second start is refused because the first one has already moved the session on; the
    // refusal must not stop the close that follows.
    EXPECT_EQ(tray.StartSession(&station), -1) << "already started";
    EXPECT_EQ(tray.CloseSession(&station), 0);
    SessionHolder gone;
    // Closing a started session with nobody logged in takes it out of the list, unlike the
    // suspended one in the next test.
    EXPECT_FALSE(List().FindByStation(kNetwork, gone));

    StationTray without(no_list, {dir.File("korrel.conf")});
    // The id is now that of a removed session, yet the answer is the missing list: the list is
    // asked for before the station is looked up.
    EXPECT_EQ(without.StartSession(&station), kApiListUnavailable);
    EXPECT_EQ(without.CloseSession(&station), kApiListUnavailable);
}

// The daemon's display waits for its device: closing leaves it suspended.
TEST_F(StationTrayGuards, CloseLeavesASuspendedSessionAsItIs) {
    SessionHolder session;
    ASSERT_TRUE(List().FindByStation(kNetwork, session));
    StationTray tray(source, {dir.File("korrel.conf")});
    uint32_t station = kNetwork;
    ASSERT_EQ(tray.StartSession(&station), 0);
    // Names a user other than the one running the test: nobody under root, root for anybody else.
    session->StartUserSession(geteuid() == 0 ? "nobody" : "root");
    ASSERT_EQ(session->Terminate(), 0);
    // The precondition of the test: only a session already suspended by Terminate shows that
    // CloseSession succeeds without ending it.
    ASSERT_EQ(session->State(), SESSION_SUSPENDED);

    EXPECT_EQ(tray.CloseSession(&station), 0);
    EXPECT_EQ(session->State(), SESSION_SUSPENDED);
    SessionHolder still;
    EXPECT_TRUE(List().FindByStation(kNetwork, still));
}

TEST_F(StationTrayGuards, ConsoleIsAvailableWhenItsProgramExists) {
    // A source without a server shows that this question needs no session list, and the null
    // station below that it needs no station either.
    StationTray tray(no_server, {dir.File("korrel.conf"), dir.File("hv-console")});
    // Starts as true so that the first answer has to be written and cannot be a leftover.
    bool available = true;
    EXPECT_EQ(tray.IsConsoleAvailable(nullptr, &available), 0);
    EXPECT_FALSE(available);
    // An empty file is enough, since existence is what counts here. The same tray then changes its
    // answer, so the check is made at each call and not once in the constructor.
    write_text(dir.File("hv-console"), "");
    EXPECT_EQ(tray.IsConsoleAvailable(nullptr, &available), 0);
    EXPECT_TRUE(available);
}

// The reserved and client-side slots, called through the interface as the
// bus service and the console call them.
TEST_F(StationTrayGuards, ReservedSlotsAnswerTheirCodes) {
    StationTray tray(source, {dir.File("korrel.conf")});
    IHvStationApi& api = tray;
    uint32_t station = kNetwork;
    int32_t out = 0;
    uint8_t info[kStationInformationRecordSize] = {};
    const std::pair<const char*, std::function<ApiResult()>> rows[] = {
        {"Reserved2", [&] { return api.Reserved2(); }},
        {"Reserved3", [&] { return api.Reserved3(); }},
    };
    // These two slots answer success, which sets them apart from the long list of reserved slots
    // below.
    for (const auto& [name, call] : rows) EXPECT_EQ(call(), 0) << name;

    const std::pair<const char*, std::function<ApiResult()>> not_implemented[] = {
        {"GetStationForTerminal", [&] { return api.GetStationForTerminal(&station, 0, &out); }},
        {"Reserved11", [&] { return api.Reserved11(); }},
        {"Reserved12", [&] { return api.Reserved12(); }},
        {"Reserved13", [&] { return api.Reserved13(); }},
        {"GetStationInformation", [&] { return api.GetStationInformation(&station, info); }},
        {"Reserved16", [&] { return api.Reserved16(); }},
        {"Reserved23", [&] { return api.Reserved23(); }},
        {"Reserved34", [&] { return api.Reserved34(); }},
        {"Reserved35", [&] { return api.Reserved35(); }},
        {"Reserved36", [&] { return api.Reserved36(); }},
        {"Reserved37", [&] { return api.Reserved37(); }},
        {"Reserved38", [&] { return api.Reserved38(); }},
        {"Reserved41", [&] { return api.Reserved41(); }},
        {"Reserved42", [&] { return api.Reserved42(); }},
        {"Reserved43", [&] { return api.Reserved43(); }},
        {"Reserved44", [&] { return api.Reserved44(); }},
        {"Reserved45", [&] { return api.Reserved45(); }},
        {"Reserved46", [&] { return api.Reserved46(); }},
        {"Reserved47", [&] { return api.Reserved47(); }},
        {"Reserved48", [&] { return api.Reserved48(); }},
        {"Reserved49", [&] { return api.Reserved49(); }},
        {"Reserved50", [&] { return api.Reserved50(); }},
        {"Reserved51", [&] { return api.Reserved51(); }},
        {"Reserved52", [&] { return api.Reserved52(); }},
        {"Reserved53", [&] { return api.Reserved53(); }},
        {"Reserved54", [&] { return api.Reserved54(); }},
    };
    for (const auto& [name, call] : not_implemented) EXPECT_EQ(call(), kApiNotImplemented) << name;
    // GetStationForTerminal is the one call that gets this variable, and it has to leave it alone
    // when it answers not implemented.
    EXPECT_EQ(out, 0);
}

}  // namespace

// The Locator's lists without the network: replies handed to OnDeviceReply
// as the receiver thread hands them, remembered records, lookups, boot
// server names, and the addresses a range scan probes.
#include "clientlib/qt/locator.h"
#include "clientlib/qt/receiver_thread.h"
#include "clientlib/qt/sender_thread.h"

#include "clientlib/keld_requests.h"

#include "locator_replies.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>
#include <vector>

namespace {

using namespace locator_test;

std::uint32_t number_of(const char* address) { return ntohl(inet_addr(address)); }

struct Reply {
    std::uint32_t model;
    std::uint8_t identity;
    std::uint32_t head;
};

struct ReplyCase {
    const char* name;
    std::vector<Reply> replies;
    std::vector<int> events;
    // The head numbers of the list, newest first.
    std::vector<std::uint32_t> heads;
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class LocatorReplies : public testing::TestWithParam<ReplyCase> {};

TEST_P(LocatorReplies, MakeOrUpdateOneRecordPerDeviceAndHead) {
    const ReplyCase& c = GetParam();
    LocatorPtr locator(new Locator);
    std::vector<int> events;
    locator->SetDeviceCallback([&](int event, KeldDev* record) {
        events.push_back(event);
        EXPECT_TRUE(record->IsLive());
    });
    for (const Reply& r : c.replies) {
        locator->OnDeviceReply(reply_span(info_reply(r.model, r.identity, "10.99.0.10", r.head)),
                               origin_at("10.99.0.10"));
    }
    EXPECT_EQ(events, c.events);
    DeviceSnapshot devices(*locator);
    std::vector<std::uint32_t> heads;
    for (KeldDev* record : *devices) heads.push_back(record->GetInfo()[196]);
    EXPECT_EQ(heads, c.heads);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LocatorReplies,
    testing::Values(ReplyCase{"SecondReplyUpdates", {{300, 1, 0}, {300, 1, 0}}, {1121, 1122}, {0}},
                    ReplyCase{"TwoDevices", {{300, 1, 0}, {300, 2, 0}, {200, 3, 0}}, {1121, 1121, 1121}, {0, 0, 0}},
                    ReplyCase{"Z610ThreeHeadsThreeRecords",
                              {{430, 1, 1}, {430, 1, 2}, {430, 1, 3}, {430, 1, 2}},
                              {1121, 1121, 1121, 1122},
                              {3, 2, 1}},
                    ReplyCase{"Z610HeadsZeroAndFourMakeNone", {{430, 1, 0}, {430, 1, 4}, {430, 1, 1}}, {1121}, {1}},
                    ReplyCase{
                        "Z610IsNotAnOlderRecordOfTheSameWords", {{300, 1, 0}, {430, 1, 1}}, {1121, 1121}, {1, 0}}),
    [](const auto& info) { return info.param.name; });

TEST(LocatorReplies, AnUpdateMovesTheRecordToTheNewSource) {
    LocatorPtr locator(new Locator);
    locator->OnDeviceReply(reply_span(info_reply(300, 1, "10.99.0.10")), origin_at("10.99.0.10"));
    locator->OnDeviceReply(reply_span(info_reply(300, 1, "10.99.0.11")), origin_at("10.99.0.11"));
    DeviceSnapshot devices(*locator);
    ASSERT_EQ(devices->size(), 1);
    EXPECT_EQ(devices->front()->GetOrigin().device.sin_addr.s_addr, inet_addr("10.99.0.11"));
    EXPECT_EQ(devices->front()->GetAddressText(), "10.99.0.11");
}

// Remembered records, as the console adds them from its stored list.
KeldDev* remembered(std::uint8_t identity, const char* address) {
    return new KeldDev(reply_span(info_reply(300, identity, address)), nullptr);
}

TEST(LocatorAddDevice, WithRangesOnlyARecordInsideARangeIsAdded) {
    LocatorPtr locator(new Locator);
    locator->SetSearchSettings(kSearchRanges, inet_addr("10.99.0.1"), inet_addr("10.99.0.20"), 0, 0, 0, 0,
                               inet_addr("192.168.1.0"), inet_addr("192.168.1.255"), 0, 0);
    std::uint8_t identity = 0;
    for (const char* address : {"10.99.0.21", "10.99.0.0", "192.168.2.1", "10.99.0.20", "192.168.1.7"}) {
        KeldDev* record = remembered(++identity, address);
        locator->AddDevice(record);
        record->Release();
    }
    locator->AddDevice(nullptr);
    DeviceSnapshot devices(*locator);
    QStringList addresses;
    for (KeldDev* record : *devices) {
        addresses << record->GetAddressText();
        EXPECT_FALSE(record->IsLive());
    }
    EXPECT_EQ(addresses, QStringList({"192.168.1.7", "10.99.0.20"}));
}

TEST(LocatorAddDevice, BroadcastAddsAnyRecordAndKeepsTheOldRanges) {
    LocatorPtr locator(new Locator);
    locator->SetSearchSettings(kSearchRanges, inet_addr("10.99.0.1"), inet_addr("10.99.0.20"), 0, 0, 0, 0, 0, 0, 0, 0);
    locator->SetSearchSettings(kSearchMulticast, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(locator->SearchPlan().method, kSearchMulticast);
    EXPECT_EQ(locator->SearchPlan().ranges[0].first, number_of("10.99.0.1"));
    EXPECT_EQ(locator->SearchPlan().ranges[0].last, number_of("10.99.0.20"));
    locator->SetSearchSettings(7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(locator->SearchPlan().method, kSearchBroadcast);

    KeldDev* record = remembered(1, "172.16.0.1");
    locator->AddDevice(record);
    record->Release();
    EXPECT_EQ(DeviceSnapshot(*locator)->size(), 1);
}

TEST(LocatorSearch, StartSearchMarksEveryRecordNotLive) {
    LocatorPtr locator(new Locator);
    locator->OnDeviceReply(reply_span(info_reply(300, 1, "10.99.0.10")), origin_at("10.99.0.10"));
    locator->OnDeviceReply(reply_span(info_reply(300, 2, "10.99.0.11")), origin_at("10.99.0.11"));
    locator->StartSearch(0);  // no threads: nothing is sent
    DeviceSnapshot devices(*locator);
    ASSERT_EQ(devices->size(), 2);
    for (KeldDev* record : *devices) EXPECT_FALSE(record->IsLive());
}

TEST(LocatorFind, LiveThenStaticThenAnyRecordOfTheAddress) {
    LocatorPtr locator(new Locator);
    // Oldest first: each pass must prefer its kind over list order.
    locator->OnDeviceReply(reply_span(info_reply(300, 1, "10.99.0.5")), origin_at("10.99.0.5"));
    Bytes static_reply = info_reply(300, 2, "10.99.0.9");
    keld_golden::put32(static_reply, 40, 0);
    keld_golden::put32(static_reply, 32, inet_addr("10.99.0.7"));
    KeldDev* with_static = new KeldDev(reply_span(static_reply), nullptr);
    locator->AddDevice(with_static);
    KeldDev* stale = remembered(3, "10.99.0.5");
    locator->AddDevice(stale);
    KeldDev* stale_at_7 = remembered(4, "10.99.0.7");
    locator->AddDevice(stale_at_7);

    struct Case {
        const char* address;
        std::uint8_t identity;  // 0: none
    };
    for (const Case c : {Case{"10.99.0.5", 1}, Case{"10.99.0.7", 2}, Case{"10.99.0.9", 2}, Case{"10.99.0.6", 0}}) {
        SCOPED_TRACE(c.address);
        KeldDev* found = locator->FindByAddress(inet_addr(c.address));
        if (c.identity == 0) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->GetInfo()[49], c.identity);
        found->Release();
    }
    with_static->Release();
    stale->Release();
    stale_at_7->Release();
}

TEST(LocatorLists, GetDevicesAppendsWithReferencesThatOutliveTheLocator) {
    KeldDev* mine = remembered(9, "10.99.0.99");
    QList<KeldDev*> list{mine};
    {
        LocatorPtr locator(new Locator);
        locator->AddBootServer(inet_addr("10.99.0.3"), "beta", QString());
        locator->OnDeviceReply(reply_span(info_reply(300, 1, "10.99.0.10", 0, "10.99.0.3")), origin_at("10.99.0.10"));
        locator->OnDeviceReply(reply_span(info_reply(300, 2, "10.99.0.11")), origin_at("10.99.0.11"));
        locator->GetDevices(list);
        QList<KeldDev*> borrowed;
        locator->AppendDevices(borrowed);
        EXPECT_EQ(borrowed, list.mid(1));
    }
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0], mine);
    EXPECT_EQ(list[2]->GetServerName(), "beta");
    // The Locator is gone: a record asks it for no names any more.
    for (KeldDev* record : list) {
        record->ParseInfo();
        EXPECT_EQ(record->GetServerName(), "");
        record->Release();
    }
}

TEST(LocatorLists, ClearDevicesEmptiesTheList) {
    LocatorPtr locator(new Locator);
    locator->OnDeviceReply(reply_span(info_reply(300, 1, "10.99.0.10")), origin_at("10.99.0.10"));
    DeviceSnapshot kept(*locator);
    locator->ClearDevices();
    EXPECT_TRUE(DeviceSnapshot(*locator)->isEmpty());
    EXPECT_EQ(kept->front()->GetAddressText(), "10.99.0.10");
}

TEST(LocatorBootServers, OneEntryPerNameWithTheFirstAddress) {
    LocatorPtr locator(new Locator);
    QStringList heard;
    locator->SetServerCallback([&](const QString& name, const QString&) { heard << name; });
    locator->AddBootServer(inet_addr("10.99.0.2"), "alpha", QString());
    locator->AddBootServer(inet_addr("10.99.0.3"), "beta", QString());
    locator->AddBootServer(inet_addr("10.99.0.4"), "alpha", QString());
    EXPECT_EQ(heard, QStringList({"alpha", "beta"}));
    EXPECT_EQ(locator->BootServerName(inet_addr("10.99.0.2")), "alpha");
    EXPECT_EQ(locator->BootServerName(inet_addr("10.99.0.3")), "beta");
    EXPECT_EQ(locator->BootServerName(inet_addr("10.99.0.4")), "");

    // A device bound to the second server is named after it.
    locator->OnDeviceReply(reply_span(info_reply(300, 1, "10.99.0.10", 0, "10.99.0.3")), origin_at("10.99.0.10"));
    DeviceSnapshot devices(*locator);
    QString computer;
    ASSERT_TRUE(devices->front()->ColumnText(kColumnComputerName, computer));
    EXPECT_EQ(computer, "beta");

    locator->ClearBootServers();
    EXPECT_EQ(locator->BootServerName(inet_addr("10.99.0.2")), "");
}

struct DatagramCase {
    const char* name;
    Bytes datagram;
    std::size_t length;  // the datagram's own; more than it holds when cut to the buffer
    std::uint32_t interface_address;
    int records;
    QString server;     // the name kept for the source address
    QStringList heard;  // by the server callback
};

void PrintTo(const DatagramCase& c, std::ostream* os) { *os << c.name; }

Bytes boot_answer(const std::string& name) { return keld_build_boot_answer(name, inet_addr("10.99.0.36")); }

Bytes resized(Bytes b, std::size_t size) {
    b.resize(size);
    return b;
}

class ReceiverDatagrams : public testing::TestWithParam<DatagramCase> {};

TEST_P(ReceiverDatagrams, OnlyRepliesAndBootAnswersCount) {
    const DatagramCase& c = GetParam();
    LocatorPtr locator(new Locator);
    QStringList heard;
    locator->SetServerCallback([&](const QString& name, const QString&) { heard << name; });
    {
        ReceiverThread receiver(locator.get(), 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = inet_addr("10.99.0.36");
        receiver.HandleDatagram(c.datagram, c.length, from, c.interface_address);
    }
    EXPECT_EQ(DeviceSnapshot(*locator)->size(), c.records);
    EXPECT_EQ(locator->BootServerName(inet_addr("10.99.0.36")), c.server);
    EXPECT_EQ(heard, c.heard);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiverDatagrams,
    testing::Values(
        DatagramCase{"InformationReply", info_reply(300, 1, "10.99.0.10"), 292, 0x0100630A, 1, "", {}},
        DatagramCase{"LongerReply", resized(info_reply(300, 1, "10.99.0.10"), 400), 400, 0x0100630A, 1, "", {}},
        DatagramCase{"ShortReply", resized(info_reply(300, 1, "10.99.0.10"), 291), 291, 0x0100630A, 0, "", {}},
        DatagramCase{"ReplyWithoutAddress", info_reply(300, 1, "0.0.0.0"), 292, 0x0100630A, 0, "", {}},
        DatagramCase{"BootAnswer", boot_answer("alpha"), 1036, 0x0100630A, 0, "alpha", {"alpha"}},
        DatagramCase{"BootAnswerWithoutInterface", boot_answer("alpha"), 1036, 0, 0, "alpha", {}},
        DatagramCase{"LongerBootAnswer", resized(boot_answer("alpha"), 1037), 1037, 0x0100630A, 0, "", {}},
        DatagramCase{"BootAnswerCutToTheBuffer", resized(boot_answer("alpha"), 2048), 3000, 0x0100630A, 0, "", {}},
        DatagramCase{"BootNameEndsWithItsField",
                     [] {
                         Bytes b = boot_answer("");
                         for (std::size_t i = 0; i < 32; ++i) keld_golden::put16(b, 20 + 2 * i, 'n');
                         return b;
                     }(),
                     1036,
                     0x0100630A,
                     0,
                     QString(32, 'n'),
                     {QString(32, 'n')}}),
    [](const auto& info) { return info.param.name; });

struct ScanCase {
    const char* name;
    const char* first;
    const char* last;
    std::vector<std::string> expected;  // as first ... last of the probes, and their count
    std::size_t count;
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.first << " - " << c.last; }

class RangeScan : public testing::TestWithParam<ScanCase> {};

TEST_P(RangeScan, ProbesTheAddressesOfTheRange) {
    const ScanCase& c = GetParam();
    std::vector<std::string> probed;
    scan_range(
        {number_of(c.first), number_of(c.last)}, [] { return true; },
        [&](std::uint32_t address) {
            in_addr a{htonl(address)};
            probed.push_back(inet_ntoa(a));
        });
    ASSERT_EQ(probed.size(), c.count);
    if (!c.expected.empty()) {
        EXPECT_EQ(probed.front(), c.expected.front());
        EXPECT_EQ(probed.back(), c.expected.back());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RangeScan,
    testing::Values(
        ScanCase{"WholeSubnetSkipsZero", "192.168.1.0", "192.168.1.255", {"192.168.1.1", "192.168.1.254"}, 254},
        ScanCase{"Byte255EndsTheRange", "10.0.0.200", "10.0.1.20", {"10.0.0.200", "10.0.0.254"}, 55},
        ScanCase{"OneAddress", "10.0.0.5", "10.0.0.5", {"10.0.0.5", "10.0.0.5"}, 1},
        ScanCase{
            "TopOfTheAddressSpace", "255.255.255.250", "255.255.255.255", {"255.255.255.250", "255.255.255.254"}, 5},
        ScanCase{"Reversed", "10.0.0.9", "10.0.0.5", {}, 0}, ScanCase{"FirstZero", "0.0.0.0", "10.0.0.5", {}, 0},
        ScanCase{"LastZero", "10.0.0.5", "0.0.0.0", {}, 0}),
    [](const auto& info) { return info.param.name; });

TEST(RangeScan, EndsWhenNoLongerRunning) {
    int probed = 0;
    scan_range(
        {number_of("10.0.0.1"), number_of("10.0.0.100")}, [&] { return probed < 3; }, [&](std::uint32_t) { ++probed; });
    EXPECT_EQ(probed, 3);
}

TEST(SwapBytes32, ReversesFourBytes) {
    const std::uint8_t in[4] = {10, 99, 0, 7};
    std::uint8_t out[4] = {};
    swap_bytes32(out, in);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 4), (std::vector<std::uint8_t>{7, 0, 99, 10}));
}

}  // namespace

// Discovery over a real link: the Locator runs in the sandbox, simulated
// devices and boot servers answer behind the veth pair of the sandbox's
// device network. Broadcast, multicast and range searches, record updates,
// the live flag, and boot-server names.
#include "clientlib/qt/locator.h"

#include "clientlib/keld_replies.h"
#include "locator_replies.h"
#include "sim_sandbox.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace locator_test;
using namespace std::chrono_literals;

// What the callbacks heard, read on the test's thread.
struct Heard {
    // Guards all the fields below: the callbacks write them from the Locator's side while the
    // test's thread polls them.
    std::mutex lock;
    std::vector<int> events;
    QStringList progress;
    QStringList servers;
    int searches_done = 0;

    template <typename T>
    T Read(T Heard::*member) {
        // The copy is made while the lock is held, so the caller can inspect it at leisure while
        // further callbacks arrive.
        std::lock_guard guard(lock);
        return this->*member;
    }
};

void listen(Locator& locator, Heard& heard) {
    locator.SetDeviceCallback([&](int event, KeldDev*) {
        std::lock_guard guard(heard.lock);
        heard.events.push_back(event);
    });
    locator.SetProgressCallback([&](const QString& address) {
        std::lock_guard guard(heard.lock);
        heard.progress << address;
    });
    locator.SetSearchDoneCallback([&] {
        std::lock_guard guard(heard.lock);
        ++heard.searches_done;
    });
    locator.SetServerCallback([&](const QString& name, const QString&) {
        std::lock_guard guard(heard.lock);
        heard.servers << name;
    });
}

// Polls every 20 ms for up to 20 seconds, so a quick answer ends the wait early and a slow machine
// still gets its time. The steady clock keeps changes of the system time out of it. The last check
// after the loop catches a condition that came true during the final sleep.
bool eventually(const std::function<bool()>& condition) {
    for (const auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
        if (condition()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return condition();
}

// In the sandbox's child: a failed check names itself on stderr.
#define REQUIRE(condition)                                                       \
    do {                                                                         \
        if (!(condition)) {                                                      \
            std::fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #condition); \
            return 1;                                                            \
        }                                                                        \
    } while (0)

// The snapshot is a temporary, so the references it took are given back as soon as the size has
// been read.
int device_count(Locator& locator) { return static_cast<int>(DeviceSnapshot(locator)->size()); }

// The result is in network byte order, the form in which this test hands addresses to the Locator.
std::uint32_t at(const char* address) { return inet_addr(address); }

class LocatorOnTheLink : public testing::Test {
protected:
    hvtest::Sandbox box_;
};

struct MethodCase {
    const char* name;
    int method;
};

void PrintTo(const MethodCase& c, std::ostream* os) { *os << c.name; }

class LocatorProbe : public testing::TestWithParam<MethodCase> {
protected:
    hvtest::Sandbox box_;
};

// A P610, a Z610 that answers for heads 0 to 4, and an older model.
int find_every_model(int method) {
    LocatorPtr locator(new Locator);
    Heard heard;
    listen(*locator, heard);
    locator->SetSearchSettings(method, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    locator->StartThreads();
    locator->StartSearch(0);
    // Five records are expected from three devices: one P610, one older model and three heads of
    // the Z610.
    REQUIRE(eventually([&] { return device_count(*locator) == 5; }));
    std::this_thread::sleep_for(500ms);  // heads 0 and 4 answered too: they made nothing
    std::vector<std::uint32_t> models;
    std::vector<std::uint32_t> heads;
    {
        DeviceSnapshot devices(*locator);
        for (KeldDev* record : *devices) {
            models.push_back(record->GetModelCode());
            // The head number's lowest byte is enough here, since the simulated heads run from 0
            // to 4.
            if (record->GetModelCode() == kKeldModelZ610) heads.push_back(record->GetInfo()[196]);
            REQUIRE(record->IsLive());
        }
    }
    std::sort(models.begin(), models.end());
    std::sort(heads.begin(), heads.end());
    REQUIRE((models == std::vector<std::uint32_t>{120, 300, 430, 430, 430}));
    REQUIRE((heads == std::vector<std::uint32_t>{1, 2, 3}));
    // Each record was announced as new once, and the refused heads raised no event.
    REQUIRE(heard.Read(&Heard::events) == std::vector<int>(5, kLocatorNewDevice));

    // A second search updates the same records.
    locator->StartSearch(0);
    // Five further events must follow the first five. All of them have to be updates, and the
    // count of devices must stay at 5, or the second search would have made duplicates.
    REQUIRE(eventually([&] { return heard.Read(&Heard::events).size() == 10; }));
    const std::vector<int> events = heard.Read(&Heard::events);
    REQUIRE(std::count(events.begin() + 5, events.end(), kLocatorUpdatedDevice) == 5);
    REQUIRE(device_count(*locator) == 5);

    // A search that reaches none of them leaves them not live.
    locator->SetSearchSettings(kSearchRanges, at("10.99.0.100"), at("10.99.0.101"), 0, 0, 0, 0, 0, 0, 0, 0);
    locator->StartSearch(0);
    // The expected count is 1 although this is the third search, so the two probes before it are
    // not meant to raise the done callback.
    REQUIRE(eventually([&] { return heard.Read(&Heard::searches_done) == 1; }));
    DeviceSnapshot devices(*locator);
    for (KeldDev* record : *devices) REQUIRE(!record->IsLive());
    return 0;
}

TEST_P(LocatorProbe, FindsEveryModelAndEachZ610Head) {
    hvtest::DeviceNetwork network(box_, {"10.99.0.2", "10.99.0.3", "10.99.0.4"});
    // The simulator starts after the network that owns its addresses, and both stay alive until
    // the child has finished.
    hvtest::Process simulator = devsim::start_devsim(
        network,
        {"--device", "p610@10.99.0.2", "--device", "z610@10.99.0.3,rawheads=01234", "--device", "older:120@10.99.0.4"});
    const int method = GetParam().method;
    // The child reports by its exit code, 0 for success; the simulator's output is added to show
    // which probes reached the devices.
    EXPECT_EQ(devsim::run_inside(box_, [method] { return find_every_model(method); }), 0) << simulator.Stdout();
}

INSTANTIATE_TEST_SUITE_P(Methods, LocatorProbe,
                         testing::Values(MethodCase{"Broadcast", kSearchBroadcast},
                                         MethodCase{"Multicast", kSearchMulticast}),
                         [](const auto& info) { return info.param.name; });

// One head's refresh: the answers of its siblings reach their records, found
// through the Locator that holds them, each by its head number.
int refresh_z610_heads() {
    LocatorPtr locator(new Locator);
    locator->SetSearchSettings(kSearchBroadcast, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    locator->StartThreads();
    locator->StartSearch(0);
    REQUIRE(eventually([&] { return device_count(*locator) == 3; }));
    // The snapshot is taken before the refresh and used after it, so the later checks look at the
    // same record objects and not at replacements.
    DeviceSnapshot devices(*locator);
    const auto head_of = [](KeldDev* record) { return keld_parse_info_reply(record->GetInfo())->head_number; };
    const auto sequence_of = [](KeldDev* record) { return keld_parse_info_reply(record->GetInfo())->sequence; };
    KeldDev* head1 = nullptr;
    for (KeldDev* record : *devices) {
        // The sequence number tells which kind of query last filled a record. It starts as the
        // discovery one, so finding the device query's number later proves that the record was
        // rewritten.
        REQUIRE(sequence_of(record) == kKeldSeqDiscovery);
        if (head_of(record) == 1) head1 = record;
    }
    REQUIRE(head1 != nullptr);
    // Only head 1 is asked. Its siblings are checked right afterwards without a wait, so their
    // answers must be in place when this call returns.
    REQUIRE(head1->RefreshInfo());
    std::vector<std::uint32_t> heads;
    for (KeldDev* record : *devices) {
        REQUIRE(sequence_of(record) == kKeldSeqDeviceQuery);
        heads.push_back(head_of(record));
    }
    std::sort(heads.begin(), heads.end());
    // If a reply were put into the wrong sibling's record, a head number would appear twice here.
    REQUIRE((heads == std::vector<std::uint32_t>{1, 2, 3}));
    return 0;
}

TEST_F(LocatorOnTheLink, AZ610HeadsRefreshReachesItsSiblings) {
    hvtest::DeviceNetwork network(box_, {"10.99.0.3"});
    // The heads are listed out of order, so neither the first answer nor the order of the records
    // can pass for the head number.
    hvtest::Process simulator = devsim::start_devsim(network, {"--device", "z610@10.99.0.3,heads=213"});
    EXPECT_EQ(devsim::run_inside(box_, refresh_z610_heads), 0) << simulator.Stdout();
}

QStringList addresses_from(int first, int last) {
    QStringList list;
    for (int i = first; i <= last; ++i) list << QStringLiteral("10.99.0.%1").arg(i);
    return list;
}

// The subnet with its 0 and 255, then a range that runs past 255.
int scan_ranges() {
    LocatorPtr locator(new Locator);
    Heard heard;
    listen(*locator, heard);
    // Addresses are given in pairs of first and last. The second pair is empty and is skipped
    // without ending the list, as the third still gets scanned.
    locator->SetSearchSettings(kSearchRanges, at("10.99.0.0"), at("10.99.0.255"), 0, 0, at("10.99.0.200"),
                               at("10.99.1.20"), 0, 0, 0, 0);
    locator->StartThreads();
    locator->StartSearch(1);
    REQUIRE(eventually([&] { return heard.Read(&Heard::searches_done) == 1; }));
    // The first range leaves out .0 and .255 and gives 254 addresses. The second starts at .200
    // and stops at .254, without going on into 10.99.1.x, which adds 55 more, in this order.
    REQUIRE(heard.Read(&Heard::progress) == addresses_from(1, 254) + addresses_from(200, 254));
    // The device at .201 lies in both ranges: found, then updated.
    REQUIRE(eventually([&] { return heard.Read(&Heard::events).size() == 3; }));
    std::vector<int> events = heard.Read(&Heard::events);
    // Two devices answer independently, so the order of their events isn't fixed and only the set
    // is compared.
    std::sort(events.begin(), events.end());
    REQUIRE((events == std::vector<int>{kLocatorNewDevice, kLocatorNewDevice, kLocatorUpdatedDevice}));
    KeldDev* found = locator->FindByAddress(at("10.99.0.201"));
    REQUIRE(found != nullptr);
    // FindByAddress() hands out a reference that the caller has to give back.
    found->Release();
    return 0;
}

// Each address is probed once per range, so one that lies in both ranges is probed twice.
TEST_F(LocatorOnTheLink, RangeScanProbesEachAddressOnce) {
    hvtest::DeviceNetwork network(box_, {"10.99.0.2", "10.99.0.201"});
    hvtest::Process simulator =
        devsim::start_devsim(network, {"--device", "p610@10.99.0.2", "--device", "p610@10.99.0.201"});
    EXPECT_EQ(devsim::run_inside(box_, scan_ranges), 0) << simulator.Stdout();
}

// alpha at .2, beta at .3, alpha again at .4; a device bound to beta.
int name_boot_servers() {
    LocatorPtr locator(new Locator);
    Heard heard;
    listen(*locator, heard);
    locator->StartThreads();
    locator->QueryBootServers();
    // Three servers answer but only two names are reported, since the second "alpha" brings no new
    // name.
    REQUIRE(eventually([&] { return heard.Read(&Heard::servers).size() == 2; }));
    std::this_thread::sleep_for(500ms);  // the second alpha answered too
    QStringList servers = heard.Read(&Heard::servers);
    servers.sort();
    REQUIRE((servers == QStringList{"alpha", "beta"}));
    REQUIRE(locator->BootServerName(at("10.99.0.3")) == "beta");
    const QString at_2 = locator->BootServerName(at("10.99.0.2"));
    const QString at_4 = locator->BootServerName(at("10.99.0.4"));
    // Which of the two "alpha" servers answers first is open, so exactly one address must carry
    // the name, whichever it is.
    REQUIRE((at_2 == "alpha") != (at_4 == "alpha"));
    // Joined, the two texts make a single "alpha" only if the other address has an empty name.
    REQUIRE((at_2 + at_4) == "alpha");

    locator->StartSearch(0);
    REQUIRE(eventually([&] { return device_count(*locator) == 1; }));
    DeviceSnapshot devices(*locator);
    QString computer;
    REQUIRE(devices->front()->ColumnText(kColumnComputerName, computer));
    // The device reports the address of its bound server, and the column turns it into a name
    // through the Locator, so the servers had to be queried before this.
    REQUIRE(computer == "beta");
    return 0;
}

TEST_F(LocatorOnTheLink, BootServersAreNamedByTheirOwnAddress) {
    hvtest::DeviceNetwork network(box_, {"10.99.0.2", "10.99.0.3", "10.99.0.4", "10.99.0.5"});
    // The processes are kept in the vector so that all three servers are still there while the
    // child runs.
    std::vector<hvtest::Process> servers;
    for (const auto& [name, address] :
         {std::pair{"alpha", "10.99.0.2"}, {"beta", "10.99.0.3"}, {"alpha", "10.99.0.4"}}) {
        servers.push_back(devsim::start_devsim(network, {"--boot-name", name, "--boot-address", address}));
    }
    hvtest::Process device = devsim::start_devsim(network, {"--device", "p610@10.99.0.5,bound=10.99.0.3"});
    EXPECT_EQ(devsim::run_inside(box_, name_boot_servers), 0) << servers[0].Stdout() << device.Stdout();
}

}  // namespace

// The device queries of a record against simulated devices in the
// sandbox's device network: which requests go out (the simulator's log),
// which answers reach which record, and that a faulty answer changes
// nothing.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <sstream>

#include "autologon_records.h"
#include "clientlib/keld_replies.h"
#include "clientlib/qt/autologon_lookup.h"
#include "clientlib/qt/data_path.h"
#include "sim_device.h"
#include "sim_sandbox.h"

namespace {

using namespace std::chrono_literals;
using device_info::DevPtr;
using Bytes = std::vector<std::uint8_t>;

// Filler for blocks set before a failing fetch. It is wider than a byte, but fill stores 0x5A
// unchanged.
constexpr std::size_t kFaultMarker = 0x5A;

// Records of a device made from its answers to a probe (one per head), as
// discovery makes them, aimed at `address`.
std::vector<DevPtr> discover(const char* address, std::size_t heads = 1) {
    // Holds at most one record per usable answer, in the order ask returned them, so an index here
    // is a position among the answers and not a head number.
    std::vector<DevPtr> records;
    sockaddr_in device{};
    device.sin_family = AF_INET;
    device.sin_port = htons(kKeldDevicePort);
    // inet_addr already gives network byte order, so only the port goes through htons.
    device.sin_addr.s_addr = inet_addr(address);
    for (const auto& answer : devsim::ask(keld_build_probe(kKeldSeqDiscovery), address, kKeldDevicePort, heads)) {
        // make views a fixed kKeldInfoReplySize bytes of the answer without looking at its length,
        // so a shorter answer must be dropped here or the view would run past its end.
        if (answer.bytes.size() < kKeldInfoReplySize) continue;
        DevPtr record = device_info::make(answer.bytes);
        // Later queries of the record go to this origin. A test can set another one to aim the
        // record at a different device.
        record->SetOrigin({.device = device});
        records.push_back(std::move(record));
    }
    return records;
}

// Parses the record's current reply on each call, so it shows whether a refresh replaced the
// discovery answer. The result is dereferenced unchecked: the record must hold a reply that
// parses.
std::uint16_t answered_sequence(const KeldDev& record) { return keld_parse_info_reply(record.GetInfo())->sequence; }
std::uint32_t head_of(const KeldDev& record) { return keld_parse_info_reply(record.GetInfo())->head_number; }

// Gives a record access to its sibling heads, so that answers to one head's query can be handed to
// the others.
class ListDirectory : public IDeviceDirectory {
public:
    // Keeps plain pointers without taking references, so the DevPtr list must outlive the
    // directory.
    explicit ListDirectory(const std::vector<DevPtr>& records) {
        for (const DevPtr& record : records) records_.append(record.get());
    }
    void GetDevices(QList<KeldDev*>& devices) override {
        for (KeldDev* record : records_) {
            // Each pointer handed out carries a reference of its own for the receiver to release.
            // The reference held by the DevPtr stays untouched.
            record->AddRef();
            devices.append(record);
        }
    }

private:
    QList<KeldDev*> records_;
};

// One sandbox with hv-devsim serving `devices` ("p610@10.99.0.2,...").
class DeviceQueries : public ::testing::Test {
protected:
    void Start(const std::vector<std::string>& devices) {
        std::vector<std::string> addresses;
        std::vector<std::string> args;
        for (const std::string& spec : devices) {
            addresses.push_back(spec.substr(spec.find('@') + 1, spec.find(',') - spec.find('@') - 1));
            args.insert(args.end(), {"--device", spec});
        }
        // A fresh sandbox each time, so each log holds one device's requests.
        simulator_ = hvtest::Process();
        // Torn down in the reverse order of building: the simulator runs on the network, and the
        // network was made from the box.
        network_.reset();
        box_.reset();
        box_.emplace();
        network_.emplace(*box_, addresses);
        simulator_ = devsim::start_devsim(*network_, args);
    }

    // The body reports through its return value, which the tests compare with 0. Another value
    // names the check that failed or, in the faulty block test, counts the devices that failed.
    int Inside(const std::function<int()>& body) { return devsim::run_inside(*box_, body); }

    // Requests of `type` (and `index`, when given) the simulator logged.
    std::size_t Requests(std::uint16_t type, std::optional<std::uint32_t> index = std::nullopt) {
        // Reads the whole output so far on each call, so counts cover everything since the last
        // Start, including the probes sent by discover.
        std::istringstream log(simulator_.Stdout());
        std::size_t count = 0;
        for (std::string line; std::getline(log, line);) {
            // The datagram is the last word of a "received " line, in hex. Other lines of the
            // output are passed over.
            const auto hex_at = line.rfind(' ');
            if (!line.starts_with("received ") || hex_at == std::string::npos) continue;
            Bytes bytes;
            // Two digits make one byte; an odd digit at the end is left out.
            for (std::size_t i = hex_at + 1; i + 1 < line.size(); i += 2)
                bytes.push_back(static_cast<std::uint8_t>(std::stoul(line.substr(i, 2), nullptr, 16)));
            // The probe is a cut header: type, but no index.
            if (bytes.size() < kKeldProbeSize || keld_golden::get32(bytes, 12) != kKeldMagic) continue;
            // The type is little-endian at offset 16: bytes 03 00 give 3.
            if ((bytes[16] | bytes[17] << 8) != type) continue;
            // A datagram too short for a full header cannot match an index, but it still counts
            // when no index is asked for. That is how probes are counted by type alone.
            if (index && (bytes.size() < kKeldHeaderSize || keld_golden::get32(bytes, 36) != *index)) continue;
            ++count;
        }
        return count;
    }

    std::string Log() { return simulator_.Stdout(); }

    // Members are destroyed from the last to the first, so the simulator goes before the network
    // and the network before the box, as in Start. Keep this order.
    std::optional<hvtest::Sandbox> box_;
    std::optional<hvtest::DeviceNetwork> network_;
    hvtest::Process simulator_;
};

TEST_F(DeviceQueries, EachZ610HeadsAnswerReachesItsOwnRecord) {
    Start({"z610@10.99.0.2,heads=213"});
    EXPECT_EQ(Inside([] {
                  std::vector<DevPtr> heads = discover("10.99.0.2", 3);
                  // Everything below indexes three records, so a missing answer has to end the
                  // test here.
                  if (heads.size() != 3) return 1;
                  ListDirectory directory(heads);
                  for (const DevPtr& record : heads) record->SetDirectory(&directory);
                  // The record of head 1 asks; the answers come for heads 2, 1, 3.
                  KeldDev& head1 = *heads[1];
                  if (head_of(head1) != 1 || !head1.RefreshInfo()) return 2;
                  // Discovery left each record with kKeldSeqDiscovery. The device query's sequence
                  // in all three shows that the one refresh by head 1 updated its siblings too.
                  for (const DevPtr& record : heads) {
                      if (answered_sequence(*record) != kKeldSeqDeviceQuery) return 3;
                  }
                  // The head numbers are still those of discovery, so no record took another
                  // head's answer.
                  if (head_of(*heads[0]) != 2 || head_of(*heads[1]) != 1 || head_of(*heads[2]) != 3) return 4;
                  // Without the directory a head still takes its own answer, the third.
                  heads[2]->SetDirectory(nullptr);
                  return heads[2]->RefreshInfo() && head_of(*heads[2]) == 3 ? 0 : 5;
              }),
              0)
        << Log();
}

TEST_F(DeviceQueries, ConfigurationFallsBackToForm1OnlyAfterAnErrorWord) {
    struct Case {
        const char* device;
        bool fetched;
        std::uint32_t form;
        std::size_t form1_requests;
    };
    // In order: form 2 refused with an error word, so form 1 is asked; form 2 unanswered, so the
    // fetch fails with no second attempt; form 2 answered, so form 1 is never needed.
    const Case cases[] = {
        {"p610@10.99.0.2,noform2=1", true, 1, 1},
        {"p610@10.99.0.2,fault14=silent", false, 0, 0},
        {"p610@10.99.0.2", true, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        Start({c.device});
        const Case expected = c;
        EXPECT_EQ(Inside([expected] {
                      DevPtr record = std::move(discover("10.99.0.2").front());
                      if (record->FetchConfig() != expected.fetched) return 1;
                      std::uint32_t form = 0;
                      const auto block = record->GetP610Block(form);
                      // A failed fetch must leave the form at 0, the value of a record that has
                      // had no block.
                      if (form != expected.form) return 2;
                      if (!expected.fetched) return 0;
                      const auto sim = devsim::sim_p610(inet_addr("10.99.0.2"), 1);
                      const auto& data = expected.form == 1 ? *sim.block_form1 : *sim.block_form2;
                      // Compares over the length of the simulator's block only; whatever the
                      // record's block holds beyond that is not checked.
                      return std::equal(data.begin(), data.end(), block.begin()) ? 0 : 3;
                  }),
                  0)
            << Log();
        // Form 2 is asked exactly once in each case, so silence does not lead to a repeated
        // request either.
        EXPECT_EQ(Requests(kKeldTypeGetBlock, 2), 1u) << Log();
        EXPECT_EQ(Requests(kKeldTypeGetBlock, 1), c.form1_requests) << Log();
    }
}

TEST_F(DeviceQueries, EncipheredBlocksRoundTrip) {
    Start({"p610@10.99.0.2,flags=2", "z610@10.99.0.3,flags=2,heads=1"});
    EXPECT_EQ(Inside([] {
                  DevPtr p610 = std::move(discover("10.99.0.2").front());
                  if (!p610->FetchConfig()) return 1;
                  std::uint32_t form = 0;
                  // A copy, so the changes below do not touch the record and its block can be
                  // compared with them after the second fetch.
                  auto block = p610->GetP610Block(form);
                  const auto sent = *devsim::sim_p610(inet_addr("10.99.0.2"), 1).block_form2;
                  if (form != 2 || !std::equal(sent.begin(), sent.end(), block.begin())) return 2;
                  // Changed and sent back enciphered, as the settings pages do.
                  block[0] ^= 0xFF;
                  // Flipping the first and the last byte shows that the whole length of the block
                  // survives the trip.
                  block[kP610BlockSize - 1] ^= 0xFF;
                  KeldDatagram set = *keld_build_set_block(2, block);
                  // The datagram is built in plain form first and then enciphered in place, with
                  // the key the record derives for this device.
                  KeldDeviceCipher(p610->GetDeviceKey()).encipher_data(set);
                  const auto answers = devsim::ask(set, "10.99.0.2", kKeldDevicePort, 1);
                  if (answers.empty() || !keld_check_typed_reply(answers[0].bytes, kKeldSeqSetBlock).accepted())
                      return 3;
                  // The set request went out past the record, so the changed block can only come
                  // from the device: it must have deciphered and kept it, and the record must have
                  // deciphered it again.
                  if (!p610->FetchConfig() || p610->GetP610Block(form) != block) return 4;

                  DevPtr z610 = std::move(discover("10.99.0.3").front());
                  if (!z610->FetchExtendedConfig()) return 5;
                  const auto ext = *devsim::sim_z610(inet_addr("10.99.0.3"), 2).ext_block;
                  const auto got = z610->GetZ610Block();
                  return std::equal(ext.begin(), ext.end(), got.begin()) ? 0 : 6;
              }),
              0)
        << Log();
}

TEST_F(DeviceQueries, AFaultyBlockAnswerLeavesTheRecordsBlockAsItWas) {
    Start({"p610@10.99.0.2,fault14=sequence:99", "p610@10.99.0.3,fault14=oversize:8",
           "p610@10.99.0.4,fault14=truncate:2700", "z610@10.99.0.5,heads=1,fault17=oversize:8",
           "z610@10.99.0.6,heads=1,fault17=sequence:1"});
    EXPECT_EQ(Inside([] {
                  std::array<std::uint8_t, kP610BlockSize> p610_marker;
                  p610_marker.fill(kFaultMarker);
                  std::array<std::uint8_t, kZ610BlockSize> z610_marker;
                  z610_marker.fill(kFaultMarker);
                  int failures = 0;
                  for (const char* address : {"10.99.0.2", "10.99.0.3", "10.99.0.4"}) {
                      DevPtr record = std::move(discover(address).front());
                      // Form 7 is neither of the forms a fetch asks for, so a failed fetch that
                      // still wrote the form would show.
                      record->SetP610Block(p610_marker, 7);
                      std::uint32_t form = 0;
                      // The order matters: the fetch runs first, then GetP610Block fills form, and
                      // only then is form compared. A failure is counted and the loop goes on, so
                      // one bad device does not hide the others.
                      if (record->FetchConfig() || record->GetP610Block(form) != p610_marker || form != 7) ++failures;
                  }
                  for (const char* address : {"10.99.0.5", "10.99.0.6"}) {
                      DevPtr record = std::move(discover(address).front());
                      record->SetZ610Block(z610_marker);
                      if (record->FetchExtendedConfig() || record->GetZ610Block() != z610_marker) ++failures;
                  }
                  return failures;
              }),
              0)
        << Log();
    // A wrong sequence or length is no error word: form 1 is not asked.
    EXPECT_EQ(Requests(kKeldTypeGetBlock, 1), 0u) << Log();
}

TEST_F(DeviceQueries, ProfilesOfAP610AndOfAnOlderModel) {
    struct Case {
        const char* device;
        std::size_t requests;  // of each index asked
        // Indexes from 0 up to this count are asked, and the ones after it must not be.
        std::uint32_t indexes;
        const char* office_password;  // profile 1's after the fetch
    };
    const Case cases[] = {
        {"p610@10.99.0.2", 1, 1, ""},
        // Device 1, serial "SN 100001"; its profile 1 is user1's.
        {"older:200@10.99.0.2", 1, 3, "office-pw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        Start({c.device});
        const std::string expected = c.office_password;
        EXPECT_EQ(Inside([expected] {
                      // A stored record of the same serial, with user1's automatic log-on.
                      auto stored = autologon_records::device(autologon_records::kOlderModel, "SN 100001", "stored",
                                                              {{"", ""}, {"user1", "office-pw"}, {"", ""}});
                      // The file has to be in place before FetchProfiles, which takes the saved
                      // password from it. For the P610 only index 0 is asked, so profile 1 keeps
                      // an empty password although the file exists.
                      const std::string path = make_data_path(kAutoLogonsFile).toStdString();
                      if (!autologon_records::save({stored.get()}, path)) return 1;
                      DevPtr record = std::move(discover("10.99.0.2").front());
                      if (!record->FetchProfiles()) return 2;
                      KeldProfile* office = nullptr;
                      if (!record->GetProfile(1, office)) return 3;
                      return office->password.toStdString() == expected ? 0 : 4;
                  }),
                  0)
            << Log();
        // Checks all three indexes in both cases: with indexes 1, index 0 expects one request and
        // indexes 1 and 2 expect none.
        for (std::uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(Requests(kKeldTypeGetProfile, i), i < c.indexes ? c.requests : 0u) << i << "\n" << Log();
        }
    }
}

TEST_F(DeviceQueries, RefusedOrSilentProfileAnswers) {
    struct Case {
        const char* device;
        bool result;
        std::size_t requests;
    };
    const Case cases[] = {
        // A refused answer is skipped: the next profile is still asked.
        {"older:200@10.99.0.2,fault3=error:4", true, 3},
        // No answer ends the fetch.
        {"older:200@10.99.0.2,fault3=silent", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        Start({c.device});
        const bool result = c.result;
        EXPECT_EQ(Inside([result] {
                      DevPtr record = std::move(discover("10.99.0.2").front());
                      if (record->FetchProfiles() != result) return 1;
                      KeldProfile* office = nullptr;
                      // Profile 1 keeps its defaults: no user.
                      return record->GetProfile(1, office) && office->UserName.isEmpty() ? 0 : 2;
                  }),
                  0)
            << Log();
        // No index is given, so this is the total over all profiles: 3 when each is asked once, 1
        // when the fetch stops at the first silence.
        EXPECT_EQ(Requests(kKeldTypeGetProfile), c.requests) << Log();
    }
}

TEST_F(DeviceQueries, ServerGroupsLeaveOutAGroupAnsweredUnderAnotherName) {
    Start({"p610@10.99.0.2,mislabelled=Odd:x:y,servers=ts1:ts9", "p610@10.99.0.3,fault9=silent"});
    EXPECT_EQ(Inside([] {
                  DevPtr record = std::move(discover("10.99.0.2").front());
                  if (!record->QueryServerGroups() || !record->ServerGroupsKnown()) return 1;
                  KeldSrvGroup main("Main");
                  main.serverNames = QStringList{"ts1", "ts2"};
                  KeldSrvGroup backup("Backup");
                  backup.serverNames = QStringList{"ts3"};
                  // The comparison covers order and length, so a third entry for the mislabelled
                  // group would fail it.
                  if (record->GetServerGroups() != QList<KeldSrvGroup>{main, backup}) return 2;
                  // The same query also fills the plain server names. They differ from the names
                  // in both groups, so a mix-up of the two lists would show.
                  if (record->GetServerNames() != QStringList{"ts1", "ts9"}) return 3;

                  DevPtr silent = std::move(discover("10.99.0.3").front());
                  // Names set beforehand tell a list left alone apart from one that was cleared by
                  // the failed query.
                  silent->SetServerNames({"kept"});
                  if (silent->QueryServerGroups() || silent->ServerGroupsKnown()) return 4;
                  return silent->GetServerNames() == QStringList{"kept"} ? 0 : 5;
              }),
              0)
        << Log();
}

TEST_F(DeviceQueries, AnAnswerFromAnotherAddressIsIgnored) {
    // The device at .2 answers its information from the address of .3.
    Start({"p610@10.99.0.2,fault1=fromdevice:1", "p610@10.99.0.3"});
    EXPECT_EQ(Inside([] {
                  DevPtr record = std::move(discover("10.99.0.3").front());
                  sockaddr_in device{};
                  device.sin_family = AF_INET;
                  device.sin_port = htons(kKeldDevicePort);
                  device.sin_addr.s_addr = inet_addr("10.99.0.2");
                  // The record came from the device at .3 but now asks .2, whose answer arrives
                  // from .3. The sender differs from the origin, and that must be enough to refuse
                  // it.
                  record->SetOrigin({.device = device});
                  if (record->RefreshInfo()) return 1;
                  // Still the probe's answer.
                  return answered_sequence(*record) == kKeldSeqDiscovery ? 0 : 2;
              }),
              0)
        << Log();
    // The probe went to .3 and the refresh to .2, both in one log. The count of 2 shows that the
    // refresh did go out, so it failed over the answer and not for want of a request.
    EXPECT_EQ(Requests(kKeldTypeInfo), 2u) << "the probe and the refresh\n" << Log();
}

}  // namespace

// The simulated device answers each request as the client library reads
// answers, stores what set requests change and misbehaves as told.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <functional>

#include "byteorder/little_endian.h"
#include "clientlib/keld_cipher.h"
#include "clientlib/keld_replies.h"
#include "clientlib/keld_wire.h"
#include "sim_responder.h"

namespace devsim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The device enciphers with these seeds and the tests derive the client's key from them, so both
// sides must use the same set.
const KeldMaskSeeds kSeeds{0x5A, 0x17, 0xC3, 0x88};

std::uint32_t address(const char* text) { return inet_addr(text); }

// Reads a little-endian word without a bounds check; the datagram must hold at least four bytes
// from the given offset.
std::uint32_t u32_at(const Bytes& d, std::size_t at) { return byteorder::load_le32(d.data() + at); }

// Sends one request and expects exactly one reply. The device is passed by reference because set
// requests change it, and later calls in a test see that state. No reply yields empty bytes after
// the failure is recorded; passing std::nullopt runs the device without seeds.
Bytes only_answer(SimDevice& device, const Bytes& request, const std::optional<KeldMaskSeeds>& seeds = kSeeds) {
    auto replies = sim_answer(device, request, seeds);
    EXPECT_EQ(replies.size(), 1u);
    return replies.empty() ? Bytes{} : replies.front().bytes;
}

TEST(SimInfoReply, ReadsBackThroughBothDecoders) {
    SimDevice device = sim_p610(address("10.99.0.2"), 7);
    // Eight characters leave no room for a NUL, so a decoder has to stop at the field's width
    // instead of searching for a terminator.
    device.firmware_text = "V2.02.15";  // all 8 bytes
    device.name = "front desk";
    Bytes reply = only_answer(device, keld_build_probe(325));

    ASSERT_EQ(reply.size(), kKeldInfoReplySize);
    EXPECT_TRUE(keld_is_discovery_reply(reply));
    auto info = keld_parse_info_reply(reply);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->sequence, 325);
    EXPECT_EQ(info->model_code, kKeldModelP610);
    EXPECT_EQ(info->current_address, address("10.99.0.2"));
    EXPECT_EQ(info->identity.word1, device.identity().word1);
    EXPECT_EQ(info->identity.word2, device.identity().word2);
    EXPECT_EQ(info->name, "front desk");
    EXPECT_EQ(info->head_number, 0u);
    // The first 8 bytes of an info reply are the device's own reply_prefix, copied unchanged.
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 8), Bytes(device.reply_prefix.begin(), device.reply_prefix.end()));

    // The daemon's decoder reads the 8-byte text at 216 as well.
    auto answer = keld_decode_info_reply(reply, 325);
    ASSERT_TRUE(answer && answer->identity);
    EXPECT_EQ(answer->identity->firmware_text, "V2.02.15");
    EXPECT_EQ(answer->identity->host_name, "front desk");
}

TEST(SimInfoReply, NameWithoutMarkersAndFullWidthTexts) {
    SimDevice device = sim_older(address("10.99.0.3"), 2, 120);
    // With markers off the words at 180 and 288 are zero, and the parser must report no name at
    // all, not an empty one.
    device.name_markers = false;
    device.state_text = std::string(32, 'S');
    Bytes reply = only_answer(device, keld_build_info_request(235));
    auto info = keld_parse_info_reply(reply);
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->name);
    EXPECT_EQ(info->state_text, std::string(32, 'S')) << "a full state field has no NUL";
    EXPECT_EQ(u32_at(reply, 180), 0u);
    EXPECT_EQ(u32_at(reply, 288), 0u);
}

TEST(SimInfoReply, Z610AnswersOncePerHeadInTheChosenOrder) {
    SimDevice device = sim_z610(address("10.99.0.4"), 3);
    // The order is deliberately unsorted, so replies sent in ascending head order would fail the
    // comparison below.
    device.heads = {2, 1, 3};
    auto replies = sim_answer(device, keld_build_probe(9), kSeeds);
    ASSERT_EQ(replies.size(), 3u);
    std::vector<std::uint32_t> heads;
    for (const auto& r : replies) heads.push_back(keld_parse_info_reply(r.bytes)->head_number);
    EXPECT_EQ(heads, (std::vector<std::uint32_t>{2, 1, 3}));
}

// The same password is sent with and without the flag. Without it the field must already match the
// plain bytes; with it the field must differ first and match only after deciphering.
TEST(SimInfoReply, SetupPasswordTravelsEncipheredOnlyWithFlag2) {
    for (std::uint32_t flags : {0u, kKeldFlagEnciphered}) {
        SCOPED_TRACE(flags);
        SimDevice device = sim_p610(address("10.99.0.2"), 1);
        device.flags = flags;
        device.setup_password = {'s', 'e', 'c', 'r', 'e', 't'};
        Bytes reply = only_answer(device, keld_build_probe(1));
        // The password field is the 16 bytes from 92 to 107, copied out so that deciphering leaves
        // the reply itself as received.
        Bytes password(reply.begin() + 92, reply.begin() + 108);
        if (flags == kKeldFlagEnciphered) {
            EXPECT_NE(password, Bytes(device.setup_password.begin(), device.setup_password.end()));
            // The key is derived from the reply as received plus the seeds, which is all a client
            // has at that point.
            KeldDeviceCipher(keld_device_key(std::span<const std::uint8_t, kKeldInfoReplySize>(reply), kSeeds))
                .decipher(password);
        }
        EXPECT_EQ(password, Bytes(device.setup_password.begin(), device.setup_password.end()));
    }
}

// Every request type gets the answer the client library accepts.
struct TypedCase {
    const char* what;
    // Takes the device because set info, the profile requests and reset must carry its identity
    // words to be accepted.
    std::function<Bytes(const SimDevice&)> request;
    // The sequence the reply must carry: the caller's own number for set info (44) and set profile
    // (3), and a fixed value for the other types.
    std::uint16_t sequence;
    // Set only for block fetches, whose replies must have one exact size; empty leaves the size
    // unchecked.
    std::optional<std::size_t> exact_size;
};

TEST(SimAnswer, EveryRequestTypeIsAcceptedByTheReplyCheck) {
    const Bytes form1(kSimForm1DataSize, 1), form2(kSimForm2DataSize, 2), ext(kSimExtDataSize, 3);
    const std::vector<TypedCase> cases = {
        {"set info",
         [](auto& d) { return *keld_build_set_info(44, d.identity(), {.field_mask = kKeldSetName, .name = "x"}); },
         44,
         {}},
        {"get profile", [](auto& d) { return keld_build_get_profile(d.identity(), 1); }, kKeldSeqGetProfile, {}},
        {"set profile", [](auto& d) { return *keld_build_set_profile(3, d.identity(), 2, {}); }, 3, {}},
        {"reset", [](auto& d) { return keld_build_reset(d.identity()); }, 0, {}},
        {"update latest", [](auto&) { return keld_build_update_latest(); }, 0, {}},
        {"update from host", [](auto&) { return *keld_build_update_from_host("h", "u", "p", "f"); }, 0, {}},
        {"group names", [](auto&) { return keld_build_get_group_names(); }, kKeldSeqDeviceQuery, {}},
        {"group servers", [](auto&) { return keld_build_get_group_servers(1); }, kKeldSeqDeviceQuery, {}},
        {"set group", [](auto&) { return *keld_build_set_group("g", {"a"}, false); }, kKeldSeqGroups, {}},
        {"begin groups", [](auto&) { return keld_build_begin_groups(true); }, kKeldSeqGroups, {}},
        {"server names", [](auto&) { return keld_build_get_server_names(); }, kKeldSeqDeviceQuery, {}},
        {"block form 1", [](auto&) { return keld_build_get_block(1); }, kKeldSeqGetBlock, kKeldBlockForm1Size},
        {"block form 2", [](auto&) { return keld_build_get_block(2); }, kKeldSeqGetBlock, kKeldBlockForm2Size},
        {"set block 1", [&](auto&) { return *keld_build_set_block(1, form1); }, kKeldSeqSetBlock, {}},
        {"set block 2", [&](auto&) { return *keld_build_set_block(2, form2); }, kKeldSeqSetBlock, {}},
        {"refresh servers", [](auto&) { return keld_build_refresh_servers(); }, kKeldSeqRefreshServers, {}},
        {"ext block", [](auto&) { return keld_build_get_ext_block(); }, kKeldSeqGetBlock, kKeldExtBlockSize},
        {"set ext block", [&](auto&) { return *keld_build_set_ext_block(ext); }, kKeldSeqGetBlock, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One device with the P610 blocks and the Z610 block.
        SimDevice device = sim_p610(address("10.99.0.2"), 1);
        // The device is rebuilt for every case, so a block stored by one case cannot help or spoil
        // the next. Giving the P610 an ext block lets a single device answer every row.
        device.ext_block = Bytes(kSimExtDataSize, 9);
        const Bytes request = c.request(device);
        const Bytes reply = only_answer(device, request);
        const KeldReplyCheck check = keld_check_typed_reply(reply, c.sequence, c.exact_size);
        EXPECT_TRUE(check.accepted()) << static_cast<int>(check.status) << " error " << check.error_word;
        // The word at 20 holds the whole datagram's length, header included.
        EXPECT_EQ(u32_at(reply, 20), reply.size());
        // Bytes 12 to 19 come back exactly as the request sent them.
        EXPECT_EQ(Bytes(reply.begin() + 12, reply.begin() + 20), Bytes(request.begin() + 12, request.begin() + 20));
    }
}

TEST(SimAnswer, StringListsOfGroupsAndServers) {
    SimDevice device = sim_p610(address("10.99.0.2"), 1);
    // One filled and one empty group, so the name list must include a group even when it has no
    // servers.
    device.groups = {{"Main", {"ts1", "ts2"}}, {"Empty", {}}};
    device.server_names = {};
    EXPECT_EQ(keld_parse_string_list(only_answer(device, keld_build_get_group_names())),
              (std::vector<std::string>{"Main", "Empty"}));
    // The group is chosen by its zero-based index, and the list starts with the group's name,
    // ahead of its servers.
    EXPECT_EQ(keld_parse_string_list(only_answer(device, keld_build_get_group_servers(0))),
              (std::vector<std::string>{"Main", "ts1", "ts2"}));
    Bytes none = only_answer(device, keld_build_get_server_names());
    EXPECT_EQ(none.size(), kKeldHeaderSize) << "no servers: a 40-byte list";
    EXPECT_TRUE(keld_parse_string_list(none).empty());
    // The groups are numbered 0 and 1, so index 2 is the first one out of range and must be
    // refused rather than answered with an empty list.
    EXPECT_EQ(
        keld_check_typed_reply(only_answer(device, keld_build_get_group_servers(2)), kKeldSeqDeviceQuery).error_word,
        kSimErrorRefused);

    // Begin, then two groups: the device keeps exactly those.
    only_answer(device, keld_build_begin_groups(true));
    only_answer(device, *keld_build_set_group("A", {"x", "y"}, true));
    only_answer(device, *keld_build_set_group("B", {}, false));
    // Two, not four: beginning a new set discards Main and Empty before A and B are added.
    ASSERT_EQ(device.groups.size(), 2u);
    EXPECT_EQ(device.groups[0].name, "A");
    EXPECT_EQ(device.groups[0].servers, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(device.groups[1].name, "B");
}

TEST(SimAnswer, ProfileRepliesOfEverySize) {
    struct Row {
        std::size_t size;
        bool has_mode_code;
        std::size_t modes;
    };
    // The sizes sit on the edges of the layout. 340 bytes end before the mode code, 407 have the
    // code but are one byte short of the mode list, and from 408 on the two modes appear. Larger
    // replies must not yield more modes.
    for (Row row : {Row{340, false, 0}, Row{407, true, 0}, Row{408, true, 2}, Row{440, true, 2}, Row{504, true, 2}}) {
        SCOPED_TRACE(row.size);
        SimDevice device = sim_p610(address("10.99.0.2"), 1);
        device.profiles[1].reply_size = row.size;
        Bytes reply = only_answer(device, keld_build_get_profile(device.identity(), 1));
        ASSERT_EQ(reply.size(), row.size);
        auto profile = keld_parse_profile_reply(reply);
        ASSERT_TRUE(profile);
        // The name has to be readable in every size, down to the shortest.
        EXPECT_EQ(profile->connection_name, "Office");
        EXPECT_EQ(profile->mode_code.has_value(), row.has_mode_code);
        EXPECT_EQ(profile->modes.size(), row.modes);
    }
}

TEST(SimAnswer, SetRequestsChangeTheDevice) {
    SimDevice device = sim_p610(address("10.99.0.2"), 1);
    // The mask names addresses, password and name. protection_off is not covered, so it must keep
    // its value although the request has room for it.
    KeldSetInfoFields fields{.field_mask = kKeldSetAddresses | kKeldSetPassword | kKeldSetName,
                             .static_address = address("10.99.0.50"),
                             .gateway_address = address("10.99.0.1"),
                             .dynamic_address = 0,
                             .setup_password = {'p', 'w'},
                             .name = "renamed",
                             .auto_profile_index = 2};
    only_answer(device, *keld_build_set_info(1, device.identity(), fields));
    EXPECT_EQ(device.static_address, address("10.99.0.50"));
    // The dynamic_address field of the request ends up as the device's address_mode.
    EXPECT_EQ(device.address_mode, 0u);
    EXPECT_EQ(device.name, "renamed");
    EXPECT_EQ(device.auto_profile_index, 2u);
    EXPECT_EQ(device.setup_password[1], 'w');
    EXPECT_EQ(device.protection_off, 1u) << "a field outside the mask stays";

    // 340 bytes with 7, then 408 with 0x17: the mode code only in the second.
    KeldProfileFields profile{.enabled = true, .connection_name = "New", .user_name = "bob"};
    only_answer(device, *keld_build_set_profile(1, device.identity(), 2, profile));
    EXPECT_EQ(device.profiles[2].fields.connection_name, "New");
    EXPECT_FALSE(device.profiles[2].fields.mode_code);
    // The combined code is 0x04002300, and it must be stored whole, with the extra bit kept.
    profile.mode_code = 0x04000300 | 0x2000;
    only_answer(device, *keld_build_set_profile(2, device.identity(), 1, profile));
    EXPECT_EQ(device.profiles[1].fields.mode_code, profile.mode_code);
    EXPECT_EQ(device.profiles[1].fields.modes.size(), 2u) << "the device's own mode list stays";

    only_answer(device, keld_build_reset(device.identity()));
    only_answer(device, *keld_build_update_from_host("host", "user", "pw", "image"));
    EXPECT_EQ(device.resets, 1u);
    // The update is kept as a command while the reset is only counted, so just one entry is
    // expected.
    ASSERT_EQ(device.commands.size(), 1u);
    // The command is stored as raw bytes; the third text argument starts at byte 128 and is read
    // up to its NUL.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(device.commands[0].data()) + 128), "pw");
}

TEST(SimAnswer, FullWidthTextsFromAPeerKeepTheLayout) {
    SimDevice device = sim_p610(address("10.99.0.2"), 1);
    // The builder gets 47 characters, which leaves the last byte of the 48-byte field as NUL. The
    // test then overwrites that byte by hand to imitate a peer that does not terminate its text.
    Bytes request = *keld_build_set_profile(
        1, device.identity(), 0, {.connection_name = std::string(47, 'c'), .user_name = "bob", .domain = "dom"});
    request[40 + 8 + 47] = 'c';  // the name fills its 48 bytes, no NUL
    // The word at 32 is the reply's error word, and zero means the request was accepted.
    EXPECT_EQ(u32_at(only_answer(device, request), 32), 0u);
    auto profile = keld_parse_profile_reply(only_answer(device, keld_build_get_profile(device.identity(), 0)));
    ASSERT_TRUE(profile);
    // The device keeps 47 of the 48 characters, so its own reply has a NUL again and the user name
    // and domain after it still read correctly.
    EXPECT_EQ(profile->connection_name, std::string(47, 'c'));
    EXPECT_EQ(profile->user_name, "bob");
    EXPECT_EQ(profile->domain, "dom");
}

TEST(SimAnswer, WrongIdentityWordsAreRefused) {
    SimDevice device = sim_p610(address("10.99.0.2"), 1);
    const KeldIdentityWords stranger{1, 2};
    // These are the request types that carry identity words, each built with words that do not
    // belong to this device.
    for (const Bytes& request : {*keld_build_set_info(1, stranger, {.field_mask = kKeldSetName, .name = "x"}),
                                 keld_build_get_profile(stranger, 0), *keld_build_set_profile(1, stranger, 0, {}),
                                 keld_build_reset(stranger)}) {
        Bytes reply = only_answer(device, request);
        EXPECT_EQ(u32_at(reply, 32), kSimErrorRefused);
    }
    // A refusal must also leave no trace: the reset is not counted and the new name is not stored.
    EXPECT_EQ(device.resets, 0u);
    EXPECT_NE(device.name, "x");
}

TEST(SimAnswer, EncipheredBlocksRoundTripWithTheLastBytesPlain) {
    struct Row {
        const char* what;
        Bytes get;
        // Building is put off until the test has a changed block, because that block is derived
        // from what the device holds.
        std::function<std::optional<Bytes>(const Bytes&)> set;
        std::size_t size;
    };
    const std::vector<Row> rows = {
        {"form 1", keld_build_get_block(1), [](const Bytes& d) { return keld_build_set_block(1, d); },
         kKeldBlockForm1Size},
        {"form 2", keld_build_get_block(2), [](const Bytes& d) { return keld_build_set_block(2, d); },
         kKeldBlockForm2Size},
        {"ext", keld_build_get_ext_block(), [](const Bytes& d) { return keld_build_set_ext_block(d); },
         kKeldExtBlockSize},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The ext block belongs to the Z610 and the two numbered forms to the P610, so the row's
        // size picks the device.
        SimDevice device =
            row.size == kKeldExtBlockSize ? sim_z610(address("10.99.0.4"), 1) : sim_p610(address("10.99.0.2"), 1);
        device.flags = kKeldFlagEnciphered;
        // The probe may bring several replies from a Z610, which only_answer would report as a
        // failure, so the first one is taken directly.
        const Bytes info = sim_answer(device, keld_build_probe(1), kSeeds).front().bytes;  // any head
        // The span has a fixed length, so the count of 292 must equal kKeldInfoReplySize.
        KeldDeviceCipher cipher(
            keld_device_key(std::span<const std::uint8_t, kKeldInfoReplySize>(info.data(), 292), kSeeds));

        Bytes reply = only_answer(device, row.get);
        ASSERT_EQ(reply.size(), row.size);
        // The cipher works on whole units, and the tail is what remains of the data after the last
        // full one. With no remainder the comparison below covers nothing and passes.
        const std::size_t tail = (row.size - kKeldHeaderSize) % kKeldCipherUnit;
        // This refers to the block inside the device, not to a copy, so it follows the device when
        // a set request replaces the contents.
        const auto& stored = row.size == kKeldExtBlockSize     ? *device.ext_block
                             : row.size == kKeldBlockForm1Size ? *device.block_form1
                                                               : *device.block_form2;
        EXPECT_TRUE(
            std::equal(reply.end() - static_cast<long>(tail), reply.end(), stored.end() - static_cast<long>(tail)))
            << "trailing bytes plain";
        // Deciphering takes the whole datagram but must leave the header out, so the comparison
        // starts right after it.
        cipher.decipher_data(reply);
        EXPECT_TRUE(std::equal(reply.begin() + kKeldHeaderSize, reply.end(), stored.begin()));

        // The client enciphers a changed block; the device stores it plain.
        Bytes changed(stored.begin(), stored.end());
        // Changing the first and the last byte touches both ends of the data, so a block that is
        // stored cut short or only partly deciphered is noticed.
        changed.front() ^= 0xFF;
        changed.back() ^= 0xFF;
        Bytes request = *row.set(changed);
        // The request is built plain and enciphered afterwards, in place, the way the device
        // expects to receive it.
        cipher.encipher_data(request);
        EXPECT_EQ(u32_at(only_answer(device, request), 32), 0u);
        const auto& now = row.size == kKeldExtBlockSize     ? *device.ext_block
                          : row.size == kKeldBlockForm1Size ? *device.block_form1
                                                            : *device.block_form2;
        // Comparing against the plain copy proves that the device deciphered the data before
        // storing it.
        EXPECT_EQ(now, changed);
    }
}

TEST(SimAnswer, WithoutSeedsAnEncipheringDeviceRefusesBlocks) {
    SimDevice device = sim_p610(address("10.99.0.2"), 1);
    device.flags = kKeldFlagEnciphered;
    // Copied before the requests, since the set below tries to replace this block with zeros.
    const Bytes before = *device.block_form1;
    // Without seeds there is no key, so the device must answer with an error instead of sending
    // the block in plain form.
    EXPECT_EQ(u32_at(only_answer(device, keld_build_get_block(1), std::nullopt), 32), kSimErrorRefused);
    EXPECT_EQ(u32_at(only_answer(device, *keld_build_set_block(1, Bytes(kSimForm1DataSize, 0)), std::nullopt), 32),
              kSimErrorRefused);
    EXPECT_EQ(*device.block_form1, before);
}

TEST(SimAnswer, FaultsPerRequestType) {
    struct Row {
        const char* what;
        SimFault fault;
        // Gets all replies, not just one, because a silent fault is shown by an empty list.
        std::function<void(const std::vector<SimReply>&)> check;
    };
    const std::vector<Row> rows = {
        {"silent", {.silent = true}, [](auto& r) { EXPECT_TRUE(r.empty()); }},
        {"error word",
         {.error_word = 0x77},
         [](auto& r) { EXPECT_EQ(keld_check_typed_reply(r[0].bytes, kKeldSeqGetBlock).error_word, 0x77u); }},
        {"other sequence",
         {.sequence = 999},
         [](auto& r) {
             // The reply is otherwise well formed, so the check must name the sequence as the
             // reason.
             EXPECT_EQ(keld_check_typed_reply(r[0].bytes, kKeldSeqGetBlock).status, KeldReplyStatus::kWrongSequence);
         }},
        {"truncated", {.truncate_to = 100}, [](auto& r) { EXPECT_EQ(r[0].bytes.size(), 100u); }},
        {"oversized", {.oversize_by = 8}, [](auto& r) { EXPECT_EQ(r[0].bytes.size(), kKeldBlockForm1Size + 8); }},
        {"late",
         {.delay = std::chrono::milliseconds(300)},
         [](auto& r) { EXPECT_EQ(r[0].delay, std::chrono::milliseconds(300)); }},
        {"other port", {.from_other_port = true}, [](auto& r) { EXPECT_TRUE(r[0].from_other_port); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        SimDevice device = sim_p610(address("10.99.0.2"), 1);
        // Faults are stored by request type, so this one affects block fetches alone.
        device.faults[kKeldTypeGetBlock] = row.fault;
        row.check(sim_answer(device, keld_build_get_block(1), kSeeds));
        // Other types answer plainly.
        auto other = sim_answer(device, keld_build_get_server_names(), kSeeds);
        ASSERT_EQ(other.size(), 1u);
        EXPECT_TRUE(keld_check_typed_reply(other[0].bytes, kKeldSeqDeviceQuery).accepted());
    }
}

TEST(SimAnswer, NoAnswerToWhatIsNoRequest) {
    SimDevice device = sim_p610(address("10.99.0.2"), 1);
    Bytes probe = keld_build_probe(1);
    EXPECT_TRUE(sim_answer(device, Bytes(probe.begin(), probe.begin() + 20), kSeeds).empty()) << "20 bytes";
    // Flipping one bit of byte 12 breaks the magic while the length stays right. The short copy
    // above was taken first, so each case has a single defect.
    probe[12] ^= 1;
    EXPECT_TRUE(sim_answer(device, probe, kSeeds).empty()) << "no magic";
    EXPECT_TRUE(sim_answer(device, {}, kSeeds).empty());
}

}  // namespace
}  // namespace devsim

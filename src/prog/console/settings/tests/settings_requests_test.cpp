// The device settings requests: their builders as pure functions, and the
// procedures of the settings dialogs against a simulated device on a private
// loopback, which deciphers and stores what it receives.
#include "clientlib/qt/keld_mask_seeds.h"
#include "console/settings/device_settings_requests.h"
#include "console/settings/p610_settings.h"
#include "console/settings/settings_block_kinds.h"
#include "console/settings/z610_settings.h"
#include "sender_test_support.h"
#include "settings_dialog_standin.h"

#include <QTest>

namespace {

using namespace sender_test;

// Tests compare this whole string with the box shown after a successful send, so a change of one
// character or line break in the dialog's question fails them.
const QString kRestartQuestion =
    "New settings were saved successfully!\nPlease restart client device for changes to take effect.\n\n"
    "Do you want to restart the device now?";

TEST(ServerGroupRequest, AGroupOfFiveCharactersWithTwoServersIs56Bytes) {
    // The builder has to clear and fill the bytes itself. With 0xCC everywhere beforehand, a
    // header byte it forgot to zero or a byte written past the end shows up in the checks below.
    std::array<std::uint8_t, kServerGroupRequestCapacity> buffer;
    buffer.fill(0xCC);
    ASSERT_EQ(build_server_group_request(buffer, kKeldTypeSetGroup, {"Alpha", "srv1", "srv2"}, false), 56u);
    const Bytes request(buffer.begin(), buffer.begin() + 56);
    EXPECT_EQ(U32(request, 12), kKeldMagic);
    EXPECT_EQ(U16(request, 16), kKeldTypeSetGroup);
    EXPECT_EQ(U16(request, 18), kServerGroupSequence);
    EXPECT_EQ(U32(request, 20), 56u);
    EXPECT_EQ(U32(request, 32), 1u);  // more follow
    EXPECT_EQ(U32(request, 36), 0u);
    EXPECT_TRUE(std::all_of(request.begin(), request.begin() + 12, [](auto b) { return b == 0; }));
    // The literal's own closing NUL counts as the terminator of srv2. The body is 6 + 5 + 5 = 16
    // bytes, which with the 40-byte header gives the length 56.
    const char body[] = "Alpha\0srv1\0srv2";
    EXPECT_TRUE(std::equal(std::begin(body), std::end(body), request.begin() + 40));
    EXPECT_EQ(buffer[56], 0xCC);  // nothing written past the request

    // An empty list leaves the bare 40-byte header. The last argument marks the final request of a
    // series: true writes 0 at offset 32, where false wrote 1 above.
    ASSERT_EQ(build_server_group_request(buffer, kKeldTypeBeginGroups, {}, true), 40u);
    EXPECT_EQ(U32(Bytes(buffer.begin(), buffer.begin() + 40), 32), 0u);
}

// Each string costs its length plus one NUL. 1001 + 1007 = 2008 bytes of body and 40 of header
// give 2048, the largest request accepted; one more character gives 2049 and the builder answers
// 0. The length function still reports the 2049, so a caller can measure a group before building
// it.
TEST(ServerGroupRequest, ABodyOver2008BytesIsRefused) {
    std::array<std::uint8_t, kServerGroupRequestCapacity> buffer{};
    const QStringList fits{QString(1000, 'a'), QString(1006, 'b')};  // 2008 with the NULs
    EXPECT_EQ(build_server_group_request(buffer, kKeldTypeSetGroup, fits, true), 2048u);
    const QStringList over{QString(1000, 'a'), QString(1007, 'b')};
    EXPECT_EQ(server_group_request_length(over), 2049u);
    EXPECT_EQ(build_server_group_request(buffer, kKeldTypeSetGroup, over, true), 0u);
    // A buffer of 39 bytes cannot take even the header, so the builder refuses it with the same 0
    // it uses for a body that is too long.
    EXPECT_EQ(build_server_group_request(std::span(buffer).first(39), kKeldTypeBeginGroups, {}, true), 0u);
}

TEST(RefreshRequest, IsAPlainHeaderAndOnlyAMatchingSuccessIsAccepted) {
    const auto request = make_refresh_request();
    const Bytes bytes(request.begin(), request.end());
    EXPECT_EQ(U32(bytes, 12), kKeldMagic);
    EXPECT_EQ(U16(bytes, 16), kKeldTypeRefreshServers);
    EXPECT_EQ(U16(bytes, 18), 236u);
    EXPECT_EQ(U32(bytes, 20), 40u);

    struct Case {
        std::uint16_t sequence;
        std::uint32_t error;
        std::size_t size;
        bool accepted;
    };
    // Each refused case spoils one thing: the error word, the sequence number or the length. A
    // check dropped from refresh_accepted therefore fails exactly one of them.
    for (const Case& c :
         {Case{236, 0, 40, true}, Case{236, 3, 40, false}, Case{235, 0, 40, false}, Case{236, 0, 36, false}}) {
        Bytes reply(40, 0);
        KeldWriter(reply).seek(18).u16(c.sequence).seek(32).u32(c.error);
        // The reply is cut after it is filled, because the writer needs the room. At 36 bytes the
        // sequence at 18 and the error word at 32 are still present and correct, so the short
        // length alone must cause the refusal.
        reply.resize(c.size);
        EXPECT_EQ(refresh_accepted(reply), c.accepted) << c.sequence << " " << c.error << " " << c.size;
    }
}

// The order of servers within a group counts as a difference: s1, s2 against s2, s1 must be
// reported although the names are the same. Two empty lists are equal.
TEST(ServerGroups, DifferInCountNameOrServerList) {
    auto group = [](const char* name, QStringList servers) {
        KeldSrvGroup g(name);
        g.serverNames = servers;
        return g;
    };
    const QList<KeldSrvGroup> base{group("A", {"s1", "s2"}), group("B", {})};
    EXPECT_FALSE(server_groups_differ({}, {}));
    EXPECT_FALSE(server_groups_differ(base, base));
    EXPECT_TRUE(server_groups_differ(base, {group("A", {"s1", "s2"})}));
    EXPECT_TRUE(server_groups_differ(base, {group("A", {"s1", "s2"}), group("C", {})}));
    EXPECT_TRUE(server_groups_differ(base, {group("A", {"s2", "s1"}), group("B", {})}));
    EXPECT_TRUE(server_groups_differ(base, {group("A", {"s1"}), group("B", {})}));
}

// The P610 requests driven with the values a form would give, so that
// each procedure is seen alone; the dialog's own use of them is tested
// with the dialog.
class P610RequestsDialog : public SettingsDialogStandin {
public:
    // The base gets no parent, and the block kind tells it which sizes and requests apply. The
    // form starts with one station entry; FormOfBlock later replaces the whole list with what it
    // reads from the block.
    P610RequestsDialog() : SettingsDialogStandin(nullptr, p610_block_kind()) { form.stations.resize(1); }

    // The tests edit these three values after Start, and the two overrides below copy them into
    // the block when the base class builds a request. They must reproduce the device's block until
    // a test changes something, or an untouched dialog would seem changed.
    SettingsForm form;
    NetworkWords network;
    BrokerSettings broker;

protected:
    void WriteSettingsBlock(std::span<std::uint8_t> block) override { write_p610_settings(block, form); }
    // The broker goes in from version 2 on. A version 1 block ends after 2068 bytes, while the
    // broker bytes compared in the tests begin at 2452, so writing them there would run past its
    // end.
    void WriteSendWords(std::span<std::uint8_t> block, std::uint32_t version) override {
        write_network_words(block, p610_layout(), network);
        if (version >= 2) write_p610_broker(block, broker);
    }
};

// A P610 block as a device keeps it: a few fields set, reserved bytes
// patterned.
Bytes DeviceBlock(std::size_t size, std::uint8_t seed) {
    Bytes block(size, 0);
    // A patterned unit is written where all 8 bytes fit. The 2068-byte version 1 block gets those
    // at 144 and 1916, while 2068 + 8 is too large for it; the 2720-byte version 2 block gets all
    // three. The patterns reveal a send that loses bytes the form does not hold.
    for (std::size_t at : {144u, 1916u, 2068u})
        if (at + 8 <= size) std::fill_n(block.begin() + static_cast<std::ptrdiff_t>(at), 8, seed);
    write_settings_text(block, 276, "ann");
    write_settings_text(block, 1632, "ftp://ann:pw@host/fw");
    write_settings_word(block, 1608, 10);
    return block;
}

// The form that gives the block back unchanged.
template <typename Dialog>
void FormOfBlock(Dialog& dialog, const Bytes& block, const SettingsBlockLayout& layout) {
    // Whatever the dialog writes into a block has to be taken from that block here. A value left
    // out would be written back as a default, and the test of an unchanged block would then see a
    // request.
    const LoadedSettings loaded = read_settings(block, layout);
    dialog.form.connection = loaded.connection;
    dialog.form.stations = loaded.stations;
    dialog.form.sleep_minutes = static_cast<int>(loaded.sleep_minutes);
    dialog.form.password_required = loaded.password_required;
    dialog.form.setup_password = loaded.setup_password;
    dialog.form.ftp_url = loaded.ftp_url;
    dialog.form.ftp_user = loaded.ftp_user;
    dialog.form.ftp_password = loaded.ftp_password;
    dialog.form.device_name = read_settings_text(block, layout.tail_shift + 1088);
    // The first value switches DHCP off, and the two zeros match words that DeviceBlock leaves at
    // zero. Mask and DNS servers come from the block.
    dialog.network = {false, 0, loaded.netmask, 0, loaded.dns1, loaded.dns2};
}

// Plain and sent block: every whole 8-byte unit changed, the rest plain.
void ExpectEnciphered(const Bytes& plain, const Bytes& sent, std::size_t units) {
    // Unequal sizes would let the comparisons below run past the shorter block. The assertion
    // leaves this helper alone, and the calling test goes on with its failure recorded.
    ASSERT_EQ(sent.size(), plain.size());
    for (std::size_t u = 0; u < units; ++u)
        EXPECT_FALSE(std::equal(plain.begin() + u * 8, plain.begin() + u * 8 + 8, sent.begin() + u * 8)) << u;
    // The remainder shorter than 8 bytes has to travel unchanged. Version 1 leaves 2068 - 258 * 8
    // = 4 such bytes; version 2 divides evenly, so the range is empty and the check holds by
    // itself.
    EXPECT_TRUE(std::equal(plain.begin() + units * 8, plain.end(), sent.begin() + units * 8));
}

// Keeps the order in which the device heard the requests, so one comparison checks the sequence as
// well as the absence of further requests.
std::vector<std::uint16_t> Types(const std::vector<Heard>& heard) {
    std::vector<std::uint16_t> types;
    for (const Heard& h : heard) types.push_back(h.type());
    return types;
}

// The result points into the caller's vector, which therefore has to be kept in a local for as
// long as the pointer is used. It is null when no request has the type, so callers assert it
// first.
const Heard* FirstOfType(const std::vector<Heard>& heard, std::uint16_t type) {
    for (const Heard& h : heard)
        if (h.type() == type) return &h;
    return nullptr;
}

// SetP610Block takes a span of the full fixed size whatever the version. A version 1 block fills
// the first 2068 bytes and the rest stays zero; the block must not be longer than the area.
Bytes Area(const Bytes& block) {
    Bytes area(kP610BlockSize, 0);
    std::copy(block.begin(), block.end(), area.begin());
    return area;
}

// One enciphering P610 device with both block versions, its record
// holding `version`, and a dialog loaded for it in device mode.
class P610Requests : public SenderHost {
protected:
    // Can be called several times in one test, each time with a new device, record and dialog.
    // Boxes are cleared here but scripted answers are not, so a test sets its answers after this
    // call.
    void Start(std::uint32_t version, std::map<std::uint16_t, devsim::SimFault> faults = {}) {
        prompt.boxes.clear();
        simulator.reset();  // its addresses are bound again below
        devsim::SimDevice device = Device(0);
        device.flags = kKeldFlagEnciphered;
        device.faults = faults;
        // The two block versions carry different patterns, so a dialog or device that took the
        // wrong one would be caught when the stored block is compared.
        device.block_form1 = DeviceBlock(kP610BlockV1Size, 0x31);
        device.block_form2 = DeviceBlock(kP610BlockV2Size, 0x32);
        plain = version < 2 ? *device.block_form1 : *device.block_form2;
        devsim::SimulatorConfig config;
        config.devices = {device};
        config.seeds = keld_mask_seeds();
        simulator = std::make_unique<devsim::DeviceSimulator>(config);
        record = RecordOf(device, 0);
        const Bytes area = Area(plain);
        record->SetP610Block(std::span<const std::uint8_t, kP610BlockSize>(area.data(), area.size()), version);
        dialog = std::make_unique<P610RequestsDialog>();
        // No profile page means device mode. A failed assertion returns from Start only, and the
        // body of the test still runs.
        ASSERT_TRUE(dialog->LoadSettings(record.get(), nullptr));
        FormOfBlock(*dialog, plain, p610_layout());
        if (version >= 2) dialog->broker = *read_p610_broker(plain);
    }
    // Returns the leading part of the record's area, since the area has the full size for both
    // versions and a version 1 block would otherwise be compared together with its padding.
    Bytes RecordBlock(std::size_t size) const {
        std::uint32_t version = 0;
        const auto area = record->GetP610Block(version);
        return Bytes(area.begin(), area.begin() + static_cast<std::ptrdiff_t>(size));
    }

    // Members are destroyed in reverse order: the dialog goes before the record it was loaded for,
    // and the prompt outlives them both. Keep that order when adding a member.
    ScriptedPrompt prompt;
    std::unique_ptr<devsim::DeviceSimulator> simulator;
    RecordPtr record;
    std::unique_ptr<P610RequestsDialog> dialog;
    // The block that device and record both hold after Start, not enciphered. Tests copy it and
    // apply their one change to get the expected result.
    Bytes plain;
};

// FormOfBlock makes the form reproduce the block, so SendSettings finds nothing to send and
// succeeds without even the key refresh.
TEST_F(P610Requests, AnUnchangedBlockSendsNothingAndSucceeds) {
    Start(2);
    EXPECT_TRUE(dialog->SendSettings());
    EXPECT_TRUE(HeardBy(*simulator).empty());
    EXPECT_TRUE(prompt.boxes.empty());
}

TEST_F(P610Requests, AFailedKeyRefreshSendsNothing) {
    Start(2, {{kKeldTypeInfo, {.silent = true}}});
    // Without a change SendSettings would succeed before it needed the key, and the silent device
    // would not be noticed.
    dialog->form.stations[0].user = "bob";
    EXPECT_FALSE(dialog->SendSettings());
    ASSERT_EQ(prompt.boxes.size(), 1u);
    EXPECT_EQ(prompt.boxes[0].kind, BoxKind::kCritical);
    EXPECT_EQ(prompt.boxes[0].text, "Failed to synchronize device encryption key.");
    EXPECT_EQ(Types(HeardBy(*simulator)), (std::vector<std::uint16_t>{kKeldTypeInfo}));
    // A send that failed must leave the record as it was; otherwise the record would claim
    // settings the device never received.
    EXPECT_EQ(RecordBlock(plain.size()), plain);
}

// A changed form in each block version: the request's size and version
// word, the units enciphered, and what the device and the record keep.
TEST_F(P610Requests, EachVersionTravelsWithItsLengthAndEnciphered) {
    struct Case {
        std::uint32_t version;
        std::size_t request_size;
        std::size_t units;
    };
    // The header adds 40 bytes to each block: 2068 + 40 = 2108 and 2720 + 40 = 2760. Enciphering
    // works in units of 8 bytes, so 2068 / 8 gives 258 units with 4 bytes over, and 2720 / 8 gives
    // 340 with none.
    for (const Case& c : {Case{1, 2108, 258}, Case{2, 2760, 340}}) {
        SCOPED_TRACE(c.version);
        Start(c.version);
        // The restart question is answered with No, which is why no reset request follows the
        // block in the list of types.
        prompt.answers = {QMessageBox::No};
        dialog->form.stations[0].user = "bob";
        ASSERT_TRUE(dialog->SendSettings());

        Bytes expected = plain;
        write_settings_text(expected, 276, "bob");
        const auto heard = HeardBy(*simulator);
        EXPECT_EQ(Types(heard), (std::vector<std::uint16_t>{1, 1, kKeldTypeSetBlock}));
        const Heard* sent = FirstOfType(heard, kKeldTypeSetBlock);
        ASSERT_TRUE(sent);
        ASSERT_EQ(sent->bytes.size(), c.request_size);
        EXPECT_EQ(U32(sent->bytes, 20), c.request_size);
        EXPECT_EQ(U32(sent->bytes, 36), c.version);
        ExpectEnciphered(expected, Bytes(sent->bytes.begin() + 40, sent->bytes.end()), c.units);

        const devsim::SimDevice device = simulator->device(0);
        // The simulated device stores the block deciphered, under the version it was sent with.
        // Equality with the expected plain block proves that the key and the version were both
        // right.
        EXPECT_EQ(c.version == 1 ? *device.block_form1 : *device.block_form2, expected);
        EXPECT_EQ(RecordBlock(expected.size()), expected);
        ASSERT_EQ(prompt.boxes.size(), 1u);
        EXPECT_EQ(prompt.boxes[0].text, kRestartQuestion);
        simulator.reset();
    }
}

// The version of the profile decides the form of the request, though the device also holds a
// version 2 block. The restart comes without a question, unlike after SendSettings.
TEST_F(P610Requests, AVersionOneProfileGoesToAVersionTwoDeviceAsVersionOne) {
    Start(2);
    RecordPtr profile(new KeldDev);
    Bytes profile_block = DeviceBlock(kP610BlockV1Size, 0x77);
    write_settings_word(profile_block, 1608, 45);
    const Bytes area = Area(profile_block);
    profile->SetP610Block(std::span<const std::uint8_t, kP610BlockSize>(area.data(), area.size()), 1);

    dialog->ApplyProfile(profile.get(), {4});
    const auto heard = HeardBy(*simulator);
    EXPECT_EQ(Types(heard), (std::vector<std::uint16_t>{1, 1, kKeldTypeSetBlock, kKeldTypeReset}));
    const Heard* sent = FirstOfType(heard, kKeldTypeSetBlock);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->bytes.size(), 2108u);
    EXPECT_EQ(U32(sent->bytes, 36), 1u);
    // The expected block is the device's own, cut to the version 1 length, with the sleep value
    // alone replaced. The profile's pattern 0x77 must not arrive, because only the part numbered 4
    // was chosen.
    Bytes expected(plain.begin(), plain.begin() + kP610BlockV1Size);
    write_settings_word(expected, 1608, 45);
    EXPECT_EQ(*simulator->device(0).block_form1, expected);
    EXPECT_TRUE(prompt.boxes.empty());
}

TEST_F(P610Requests, AVersionTwoProfileCarriesItsBrokerWithSleepAlone) {
    Start(2);
    RecordPtr profile(new KeldDev);
    Bytes profile_block = DeviceBlock(kP610BlockV2Size, 0x77);
    write_settings_word(profile_block, 1608, 45);
    write_p610_broker(profile_block, {"VMWARE VIEW", "view.example", 443, true, true});
    // A version 2 block already has the full size of the area and needs no padding through Area.
    profile->SetP610Block(std::span<const std::uint8_t, kP610BlockSize>(profile_block.data(), kP610BlockSize), 2);

    dialog->ApplyProfile(profile.get(), {4});
    const Bytes stored = *simulator->device(0).block_form2;
    EXPECT_EQ(read_settings_word(stored, 1608), 45u);
    // The bytes from 2452 on come from the profile although only sleep was chosen, whereas the
    // first 1608 bytes remain the device's.
    EXPECT_TRUE(std::equal(stored.begin() + 2452, stored.end(), profile_block.begin() + 2452));
    EXPECT_TRUE(std::equal(stored.begin(), stored.begin() + 1608, plain.begin()));  // the rest is the device's
    EXPECT_EQ(RecordBlock(stored.size()), stored);
}

KeldSrvGroup Group(const char* name, QStringList servers) {
    KeldSrvGroup g(name);
    g.serverNames = servers;
    return g;
}

// Block and groups both differ here, and a single reset at the end covers both. A reset after the
// block would restart the device before its groups were sent, so the order of the types matters as
// much as the count of resets.
TEST_F(P610Requests, DifferingGroupsFollowTheBlockWithAResetAndNoQuestion) {
    Start(2);
    RecordPtr profile(new KeldDev);
    Bytes profile_block = plain;
    write_settings_word(profile_block, 1608, 45);
    const Bytes area = Area(profile_block);
    profile->SetP610Block(std::span<const std::uint8_t, kP610BlockSize>(area.data(), area.size()), 2);
    profile->SetServerGroups({Group("Office", {"ts1", "ts2"})});

    dialog->ApplyProfile(profile.get(), {2, 4});
    EXPECT_EQ(Types(HeardBy(*simulator)), (std::vector<std::uint16_t>{1, 1, kKeldTypeSetBlock, 1, kKeldTypeBeginGroups,
                                                                      kKeldTypeSetGroup, kKeldTypeReset}));
    EXPECT_TRUE(prompt.boxes.empty());
    const devsim::SimDevice device = simulator->device(0);
    ASSERT_EQ(device.groups.size(), 1u);
    EXPECT_EQ(device.groups[0].name, "Office");
    EXPECT_EQ(device.groups[0].servers, (std::vector<std::string>{"ts1", "ts2"}));
    EXPECT_EQ(device.resets, 1u);
}

// The key refresh comes before the comparison, so one information request is heard even when the
// answer is No. No is also the default button, so an unconsidered Enter sends nothing.
TEST_F(P610Requests, IdenticalSettingsAndGroupsAskFirstAndNoSendsNothing) {
    Start(2);
    RecordPtr profile(new KeldDev);
    const Bytes area = Area(plain);
    profile->SetP610Block(std::span<const std::uint8_t, kP610BlockSize>(area.data(), area.size()), 2);
    prompt.answers = {QMessageBox::No};

    dialog->ApplyProfile(profile.get(), {2, 4});
    ASSERT_EQ(prompt.boxes.size(), 1u);
    EXPECT_EQ(prompt.boxes[0].kind, BoxKind::kQuestion);
    EXPECT_EQ(prompt.boxes[0].default_button, QMessageBox::No);
    EXPECT_EQ(prompt.boxes[0].text,
              "Configuration profile settings and device settings are identical. Do you want to apply settings "
              "anyway?");
    EXPECT_EQ(Types(HeardBy(*simulator)), (std::vector<std::uint16_t>{1}));  // the key refresh only
}

TEST_F(P610Requests, ServerGroupsGoAsAStartAndOneRequestPerGroup) {
    struct Case {
        QList<KeldSrvGroup> groups;
        std::vector<std::uint32_t> continuation;
    };
    // The expected numbers are the words at offset 32: 1 while more requests follow, 0 in the
    // last. No groups give the start request alone, which is then the last; three groups give four
    // requests, and group B has its own although it holds no servers.
    const Case cases[] = {
        {{}, {0}},
        {{Group("A", {"a1"}), Group("B", {}), Group("C", {"c1", "c2"})}, {1, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        Start(2);
        prompt.answers = {QMessageBox::No};
        dialog->srvGroups = c.groups;
        EXPECT_TRUE(dialog->SendServerGroups(false));
        std::vector<std::uint32_t> continuation;
        for (const Heard& h : HeardBy(*simulator))
            if (h.type() == kKeldTypeBeginGroups || h.type() == kKeldTypeSetGroup)
                continuation.push_back(U32(h.bytes, 32));
        EXPECT_EQ(continuation, c.continuation);
        ASSERT_EQ(prompt.boxes.size(), 1u);
        EXPECT_EQ(prompt.boxes[0].text, kRestartQuestion);
        EXPECT_EQ(simulator->device(0).groups.size(), static_cast<std::size_t>(c.groups.size()));
        simulator.reset();
    }
}

// Group B has a body of 2 + 1001 + 1011 = 2014 bytes, over the limit of 2008. Group A would fit,
// yet nothing is heard, so the sizes must be checked for all groups before the first request
// leaves.
TEST_F(P610Requests, ServerGroupsTooLargeSendNothing) {
    Start(2);
    dialog->srvGroups = {Group("A", {"a1"}), Group("B", {QString(1000, 'x'), QString(1010, 'y')})};
    EXPECT_FALSE(dialog->SendServerGroups(false));
    ASSERT_EQ(prompt.boxes.size(), 1u);
    EXPECT_EQ(prompt.boxes[0].kind, BoxKind::kWarning);
    EXPECT_EQ(prompt.boxes[0].text, "Failed to send to device large server groups data.");
    EXPECT_TRUE(HeardBy(*simulator).empty());
}

TEST_F(P610Requests, TheRefreshRequestAsksForFirmwareOrRereadsTheServersLater) {
    // Three outcomes follow, each on a fresh start: silence is taken as firmware without this
    // function, a refusal raises no box, and success shows the waiting notice and rereads the
    // servers later.
    Start(2, {{kKeldTypeRefreshServers, {.silent = true}}});
    dialog->RequestServerRefresh();
    ASSERT_EQ(prompt.boxes.size(), 1u);
    EXPECT_EQ(prompt.boxes[0].text, "Please, update device firmware to newer version to support this function.");
    EXPECT_FALSE(dialog->record.calls.contains("ShowServerRefreshWaiting"));

    Start(2, {{kKeldTypeRefreshServers, {.error_word = 4}}});
    dialog->RequestServerRefresh();
    // An absent call proves something only once its time has passed, so the wait runs half a
    // second beyond the reread delay.
    QTest::qWait(kServerListRereadMs + 500);
    EXPECT_TRUE(prompt.boxes.empty());
    EXPECT_FALSE(dialog->record.calls.contains("UpdateServerList"));

    Start(2);
    dialog->RequestServerRefresh();
    EXPECT_TRUE(dialog->record.calls.contains("ShowServerRefreshWaiting"));
    EXPECT_FALSE(dialog->record.calls.contains("UpdateServerList"));  // not before the timer
    // qWaitFor keeps the event loop running, which the timer needs in order to fire. The 20
    // seconds are an upper bound; the wait ends as soon as the call is recorded.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->record.calls.contains("UpdateServerList"); }, 20000));
    const auto heard = HeardBy(*simulator);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].bytes.size(), 40u);
    EXPECT_EQ(U16(heard[0].bytes, 18), 236u);
    EXPECT_EQ(simulator->device(0).server_refreshes, 1u);
}

}  // namespace

namespace {

using sender_test::RecordPtr;

// Neither dialog has loaded a record, so each push ends in one warning. The direct sends answer
// false and are checked after the boxes have been counted.
TEST(SettingsDialogs, APushWithoutADeviceIsAnInternalError) {
    // Qt widgets need an application object before the first one is constructed, and this test has
    // no fixture to see to it.
    ConsoleTestApp();
    ScriptedPrompt prompt;
    RecordPtr profile(new KeldDev);
    P610Settings p610(nullptr);
    p610.ApplyProfile(profile.get(), {4});
    Z610Settings z610(nullptr);
    z610.ApplyProfile(profile.get(), {4});
    ASSERT_EQ(prompt.boxes.size(), 2u);
    for (const ConsoleBoxRequest& box : prompt.boxes) {
        EXPECT_EQ(box.kind, BoxKind::kWarning);
        EXPECT_EQ(box.text, "Internal error.");
    }
    EXPECT_FALSE(p610.SendSettings());
    EXPECT_FALSE(p610.SendServerGroups(false));
}

}  // namespace

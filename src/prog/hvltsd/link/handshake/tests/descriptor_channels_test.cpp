/*
 * Builds raw client descriptors byte by byte and checks what MatchDescriptorChannels leaves in a
 * SlotTable. A matched role takes its entry's position in the list as id and part of the entry's
 * mode as flags, while a role missing from the list ends with id 0xFFFF and flags 0. Tables are
 * prefilled or matched twice to show that nothing of an earlier state survives.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "link/handshake/descriptor_channels.h"
#include "link/testing/test_names.h"

namespace {

struct Channel {
    // Descriptor copies eight bytes from here without looking at the length, so shorter names must
    // be padded.
    std::string name;  // 8 bytes, blank-padded
    uint16_t mode = 0;
    uint16_t version_high = 0;
    uint16_t version_low = 0;
};

// A client descriptor large enough for the channel list, with `count` in its
// count field (which may differ from the entries written).
std::vector<uint8_t> Descriptor(const std::vector<Channel>& channels, int count = -1, size_t size = 1540) {
    std::vector<uint8_t> bytes(size, 0);
    uint16_t n = count < 0 ? static_cast<uint16_t>(channels.size()) : static_cast<uint16_t>(count);
    // The count is little-endian at offset 22, so `size` must be at least 24. The case with a
    // 23-byte descriptor therefore builds its vector directly.
    bytes[22] = static_cast<uint8_t>(n);
    bytes[23] = static_cast<uint8_t>(n >> 8);
    for (size_t i = 0; i < channels.size(); ++i) {
        size_t at = 24 + 16 * i;
        // An entry that does not fit whole is left out while the count still claims it. With size
        // 48, entry 0 fills bytes 24 to 39 and entry 1 would need bytes up to 55.
        if (at + 16 > bytes.size()) break;
        memcpy(&bytes[at], channels[i].name.data(), 8);
        auto put = [&](size_t offset, uint16_t v) {
            bytes[at + offset] = static_cast<uint8_t>(v);
            bytes[at + offset + 1] = static_cast<uint8_t>(v >> 8);
        };
        put(10, channels[i].version_high);
        put(12, channels[i].version_low);
        put(14, channels[i].mode);
    }
    return bytes;
}

// The position in this list is the id a test expects, so reordering changes the results. There is
// no kite entry, and the last one carries the version pair 2 and 7.
const std::vector<Channel> kDeviceOrder = {
    {"HTSAUDIO"}, {"MRVCARD "}, {"VIRTHID "}, {"HTSAVST "}, {"HTSXHCI ", 0, 2, 7},
};

struct MatchCase {
    const char* what;
    std::vector<uint8_t> descriptor;
    ChannelRole role;
    SlotEntry expected;
};

// Makes gtest print the label of a failing case instead of its descriptor bytes.
void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.what; }

class ChannelMatching : public ::testing::TestWithParam<MatchCase> {};

TEST_P(ChannelMatching, FillsTheRoleFromTheChannelList) {
    SlotTable slots;
    // Without the reset, the case of the missing kite would find this id 3 again.
    slots[ChannelRole::kKite] = {3, 0x101};  // stale values are reset first
    MatchDescriptorChannels(GetParam().descriptor, slots);
    const SlotEntry& entry = slots[GetParam().role];
    EXPECT_EQ(entry.id, GetParam().expected.id) << GetParam().what;
    EXPECT_EQ(entry.flags, GetParam().expected.flags) << GetParam().what;
    // The control slot does not come from the list, so it must hold in each case, even without a
    // channel list.
    EXPECT_EQ(slots[ChannelRole::kControl].id, kControlSlot);
    EXPECT_EQ(slots[ChannelRole::kControl].flags, kSlotPresent);
}

// Unknown names still count as positions: HTSAUDIO behind two of them gets id 2. Bits 8 to 10 of
// the mode are kept and bit 0 marks the match, so 0xFFFF becomes 0x700 | 1 = 0x701, and the
// duplicates with 0x100 and 0x200 give 0x301.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChannelMatching,
    ::testing::Values(
        MatchCase{"audio by position", Descriptor(kDeviceOrder), ChannelRole::kAudio, {0, 0x1}},
        MatchCase{"stream at position 3", Descriptor(kDeviceOrder), ChannelRole::kStream, {3, 0x1}},
        MatchCase{"usb at position 4", Descriptor(kDeviceOrder), ChannelRole::kUsb, {4, 0x1}},
        MatchCase{"missing kite stays inactive", Descriptor(kDeviceOrder), ChannelRole::kKite, {0xFFFF, 0}},
        MatchCase{"missing input stays inactive", Descriptor({{"HTSAUDIO"}}), ChannelRole::kInput, {0xFFFF, 0}},
        MatchCase{"duplicate audio: later position, flags ORed",
                  Descriptor({{"HTSAUDIO", 0x100}, {"MRVCARD "}, {"HTSAUDIO", 0x200}}),
                  ChannelRole::kAudio,
                  {2, 0x301}},
        MatchCase{"mode 0x180 keeps bit 8 only", Descriptor({{"VIRTHID ", 0x180}}), ChannelRole::kInput, {0, 0x101}},
        MatchCase{"mode bits 7 and 11 up dropped", Descriptor({{"VIRTHID ", 0xFFFF}}), ChannelRole::kInput, {0, 0x701}},
        MatchCase{"unknown names ignored",
                  Descriptor({{"NOSUCH  "}, {"hTSAUDIO"}, {"HTSAUDIO"}}),
                  ChannelRole::kAudio,
                  {2, 0x1}},
        MatchCase{"count above 20 capped",
                  Descriptor(std::vector<Channel>(21, {"NOSUCH  "}), 21),
                  ChannelRole::kAudio,
                  {0xFFFF, 0}},
        MatchCase{"entry 21 is never read",
                  [] {
                      // Twenty fillers put HTSAUDIO at index 20, written whole and covered by the
                      // count of 21, so only the cap of 20 keeps it from matching.
                      std::vector<Channel> channels(20, {"NOSUCH  "});
                      channels.push_back({"HTSAUDIO"});
                      return Descriptor(channels, 21);
                  }(),
                  ChannelRole::kAudio,
                  {0xFFFF, 0}},
        MatchCase{"count beyond a short descriptor",
                  Descriptor({{"HTSAUDIO"}, {"VIRTHID "}}, 20, 24 + 16 + 8),
                  ChannelRole::kInput,
                  {0xFFFF, 0}},
        MatchCase{
            "descriptor without a channel list", std::vector<uint8_t>(23, 0xFF), ChannelRole::kAudio, {0xFFFF, 0}}),
    HV_CASE_NAMES);

TEST(ChannelMatchingUsb, KeepsTheVersionWord) {
    SlotTable slots;
    MatchDescriptorChannels(Descriptor(kDeviceOrder), slots);
    // The high version fills the upper 16 bits: 2 << 16 | 7. The second match has no usb entry and
    // must clear the word.
    EXPECT_EQ(slots.usb_version, 0x00020007u);
    MatchDescriptorChannels(Descriptor({{"HTSAUDIO"}}), slots);
    EXPECT_EQ(slots.usb_version, 0u);
}

TEST(SlotTableFind, InactiveRolesNeverMatch) {
    SlotTable slots;
    MatchDescriptorChannels(Descriptor({{"HTSAUDIO"}}), slots);
    EXPECT_EQ(slots.Find(kInactiveSlot), nullptr) << "0xFFFF is the id of every inactive role";
    ChannelRole role{};
    ASSERT_NE(slots.Find(0, &role), nullptr);
    EXPECT_EQ(role, ChannelRole::kAudio);
    ASSERT_NE(slots.Find(kControlSlot, &role), nullptr);
    EXPECT_EQ(role, ChannelRole::kControl);
    EXPECT_EQ(slots.Find(1), nullptr);
}

}  // namespace

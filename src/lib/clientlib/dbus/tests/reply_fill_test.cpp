/*
 * Checks how answered bytes reach a caller's memory: the buffers take on the answer's length,
 * while a fixed record keeps its size and has only its front overwritten.
 */
#include "reply_fill.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(FillWideBuffer, SameCountInPlaceOtherCountNewArray) {
    const uint16_t old_units[] = {'o', 'l', 'd'};
    WideBuffer buffer(old_units, 3);
    const uint16_t* array = buffer.Data();
    const std::vector<uint8_t> same = {'a', 0, 'b', 0, 'c', 0};
    fill_wide_buffer(buffer, same);
    // Three units replace three, so the array is reused and pointers into it stay valid.
    EXPECT_EQ(buffer.Data(), array);
    EXPECT_EQ(buffer.Count(), 3u);
    EXPECT_EQ(buffer.Data()[2], 'c');

    // Odd length: the last byte is no unit.
    const std::vector<uint8_t> odd = {0x41, 0x01, 'z'};
    fill_wide_buffer(buffer, odd);
    ASSERT_EQ(buffer.Count(), 1u);
    // Units are little-endian: 0x41, 0x01 becomes 0x0141, and 3 / 2 leaves one unit.
    EXPECT_EQ(buffer.Data()[0], 0x0141);

    // Nothing answered: an empty text that still owns an array.
    fill_wide_buffer(buffer, {});
    EXPECT_EQ(buffer.Count(), 0u);
    EXPECT_NE(buffer.Data(), nullptr);
}

TEST(FillByteBuffer, TakesExactlyTheAnsweredBytes) {
    ByteBuffer buffer(8);
    const std::vector<uint8_t> bytes = {1, 2, 3};
    fill_byte_buffer(buffer, bytes);
    EXPECT_EQ(std::vector<uint8_t>(buffer.Units().begin(), buffer.Units().end()), bytes);
    fill_byte_buffer(buffer, {});
    EXPECT_EQ(buffer.Count(), 0u);
}

TEST(CopyReceivedPrefix, NeverBeyondTheRecordOrTheAnswer) {
    std::vector<uint8_t> record(8, 0xCD);
    const std::vector<uint8_t> shorter = {1, 2, 3};
    // Three bytes arrive for eight, so the last five keep 0xCD; of the twenty below only eight are
    // taken.
    copy_received_prefix(record, shorter);
    EXPECT_EQ(record, (std::vector<uint8_t>{1, 2, 3, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD}));
    const std::vector<uint8_t> longer(20, 9);
    copy_received_prefix(record, longer);
    EXPECT_EQ(record, std::vector<uint8_t>(8, 9));
}

}  // namespace

// LED feedback over a real pipe standing in for the link's h endpoint.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hvuhk_led.h"

namespace {

class LedFeedback : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(pipe2(fds_, O_NONBLOCK | O_CLOEXEC), 0);
        endpoint_.descriptor = fds_[1];
        std::strcpy(endpoint_.path, "/nonexistent/hvxh1h.sock");
    }
    void TearDown() override {
        close(fds_[0]);
        if (endpoint_.descriptor >= 0) close(endpoint_.descriptor);
    }

    HvuhkLedResult Update(uint32_t mask) { return hvuhk_led_update(&endpoint_, "1", &masks_, mask, error_); }

    std::vector<HvxhidRecord> Records() {
        std::vector<HvxhidRecord> records;
        for (HvxhidRecord r; read(fds_[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r);) records.push_back(r);
        return records;
    }

    int fds_[2] = {-1, -1};
    HvxhidEndpoint endpoint_{};
    HvuhkLedMasks masks_{};
    char error_[HVXHID_ERROR_SIZE] = "";
};

TEST_F(LedFeedback, OneRecordPerChangeOfTheMask) {
    EXPECT_EQ(Update(2), HVUHK_LED_SENT);
    EXPECT_EQ(Update(3), HVUHK_LED_SENT);
    EXPECT_EQ(Update(3), HVUHK_LED_UNCHANGED);
    const std::vector<HvxhidRecord> records = Records();
    ASSERT_EQ(records.size(), 2u);
    HvxhidRecord expected{};
    expected.command = 1;
    expected.u.hidctl.following = 28;
    expected.u.hidctl.kind = 1;
    expected.u.hidctl.led_state = 3;
    EXPECT_EQ(std::memcmp(&records[1], &expected, sizeof expected), 0);
    EXPECT_EQ(records[0].u.hidctl.led_state, 2u);
}

TEST_F(LedFeedback, MaskEqualToTheLastSentOpensNothing) {
    close(endpoint_.descriptor);
    endpoint_.descriptor = -1;
    EXPECT_EQ(Update(0), HVUHK_LED_UNCHANGED);
    EXPECT_EQ(endpoint_.descriptor, -1);
}

TEST_F(LedFeedback, FailedWriteIsTriedAgainAtTheNextChange) {
    // Fill the pipe: the link does not read.
    const HvxhidRecord filler{};
    while (write(fds_[1], &filler, sizeof filler) == static_cast<ssize_t>(sizeof filler)) {
    }
    EXPECT_EQ(Update(1), HVUHK_LED_WRITE_FAILED);
    EXPECT_NE(error_[0], '\0');
    EXPECT_EQ(masks_.sent, 0u);
    // Closed, so that a later try opens the endpoint anew.
    EXPECT_EQ(endpoint_.descriptor, -1);
    // The server calls again for other controls: no change, no try.
    EXPECT_EQ(Update(1), HVUHK_LED_UNCHANGED);
    // Back to what the link has: nothing to send.
    EXPECT_EQ(Update(0), HVUHK_LED_UNCHANGED);
    EXPECT_EQ(endpoint_.descriptor, -1);
    // The next change tries again; no link is there.
    EXPECT_EQ(Update(1), HVUHK_LED_NO_ENDPOINT);
    EXPECT_NE(std::strstr(error_, "for /var/run/hvxh1h.sock"), nullptr) << error_;
    EXPECT_EQ(masks_.sent, 0u);
}

}  // namespace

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

    HvuhkLedResult Update(uint32_t mask) { return hvuhk_led_update(&endpoint_, "1", &sent_, mask, error_); }

    std::vector<HvxhidRecord> Records() {
        std::vector<HvxhidRecord> records;
        for (HvxhidRecord r; read(fds_[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r);) records.push_back(r);
        return records;
    }

    int fds_[2] = {-1, -1};
    HvxhidEndpoint endpoint_{};
    uint32_t sent_ = 0;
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

// Without an open endpoint every call tries to open it, whatever the mask:
// the server calls for every keyboard control.
TEST_F(LedFeedback, EveryCallWithoutAnEndpointTriesToOpenIt) {
    close(endpoint_.descriptor);
    endpoint_.descriptor = -1;
    for (uint32_t mask : {0u, 0u, 2u, 2u}) {
        EXPECT_EQ(Update(mask), HVUHK_LED_NO_ENDPOINT) << mask;
        EXPECT_NE(std::strstr(error_, "for /var/run/hvxh1h.sock"), nullptr) << error_;
        error_[0] = '\0';
    }
    EXPECT_EQ(sent_, 0u);
}

TEST_F(LedFeedback, FailedWriteIsTriedAgainAtTheNextCall) {
    // Fill the pipe: the link does not read.
    const HvxhidRecord filler{};
    while (write(fds_[1], &filler, sizeof filler) == static_cast<ssize_t>(sizeof filler)) {
    }
    EXPECT_EQ(Update(1), HVUHK_LED_WRITE_FAILED);
    EXPECT_NE(error_[0], '\0');
    EXPECT_EQ(sent_, 0u);
    // Closed, so that a later try opens the endpoint anew.
    EXPECT_EQ(endpoint_.descriptor, -1);
    // The server calls again with the same mask, for another control: the
    // mask the link never got is tried again; no link is there.
    EXPECT_EQ(Update(1), HVUHK_LED_NO_ENDPOINT);
    EXPECT_NE(std::strstr(error_, "for /var/run/hvxh1h.sock"), nullptr) << error_;
    EXPECT_EQ(sent_, 0u);
}

// A reader that comes back gets the mask it missed at the next call, even
// when the mask did not change in between.
TEST_F(LedFeedback, MissedMaskReachesTheNextReaderWithoutAnotherChange) {
    const int full_reader = fds_[0];
    const HvxhidRecord filler{};
    while (write(fds_[1], &filler, sizeof filler) == static_cast<ssize_t>(sizeof filler)) {
    }
    ASSERT_EQ(Update(4), HVUHK_LED_WRITE_FAILED);
    close(full_reader);

    // The link's next FIFO, here a new pipe.
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    fds_[0] = fds[0];
    endpoint_.descriptor = fds[1];
    EXPECT_EQ(Update(4), HVUHK_LED_SENT);
    EXPECT_EQ(Update(4), HVUHK_LED_UNCHANGED);
    const std::vector<HvxhidRecord> records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].u.hidctl.led_state, 4u);
    EXPECT_EQ(sent_, 4u);
}

}  // namespace

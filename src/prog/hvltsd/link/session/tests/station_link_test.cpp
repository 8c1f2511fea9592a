/*
 * Runs a link that has no frame buffer and checks that it logs the error, starts no receive thread
 * and closes its socket when destroyed.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include "link/session/station_link.h"
#include "link/testing/link_test_support.h"

namespace {

class StationLinkRun : public LinkSocketTest {};

TEST_F(StationLinkRun, WithoutFrameBufferLogsAndReturns) {
    RecordingDispatcher dispatcher;
    int socket = link_.socket;
    link_.socket = -1;  // the link owns it now
    {
        StationLink link(state_, socket, SlotTable{}, dispatcher, nullptr, false);
        link.Run();
        EXPECT_TRUE(log_.Contains("ERROR: Unsuccessful drivers initialization"));
        EXPECT_EQ(state_.receive_pid.load(), 0) << "no receive thread may start";
    }
    EXPECT_EQ(state_.link_ready.load(), 0);
    // F_GETFD fails on a closed descriptor, so -1 shows the close without touching the socket.
    EXPECT_EQ(fcntl(socket, F_GETFD), -1) << "the destroyed link closes its socket";
}

}  // namespace

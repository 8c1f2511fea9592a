// The run-time object of a link process once its session exists: the device
// socket with its slot table, the receive thread and the send loop.
#pragma once

#include <pthread.h>

#include <functional>

#include "slot_io.h"

class StationLink {
public:
    // The send loop runs on the link thread until the running flag is 0.
    using SendLoop = std::function<void(StationLink&)>;

    // `frame_buffer_attached` tells whether the station's video device is
    // attached; without it the link does not run.
    StationLink(int socket, const SlotTable& slots, SlotDispatcher& dispatcher, PacketProtection* protection,
                bool frame_buffer_attached, SendLoop send_loop = WaitForStop);
    ~StationLink();
    StationLink(const StationLink&) = delete;
    StationLink& operator=(const StationLink&) = delete;

    // The body of the link: starts the receive thread, the signals and the
    // timer, runs the send loop, then tears the link down. Returns when the
    // link has ended; the device socket is then closed.
    void Run();

    SlotLink& Slots() { return slot_link_; }

    // The send loop of a link with nothing to send: sleeps from one signal
    // to the next and ends the link on a stop request.
    static void WaitForStop(StationLink& link);

private:
    static void* ReceiveThread(void* self);
    void Teardown();

    SlotLink slot_link_;
    SlotDispatcher& dispatcher_;
    bool frame_buffer_attached_;
    SendLoop send_loop_;
    pthread_t receive_thread_{};
};

// Thread entry for a heap-allocated StationLink: runs it, then destroys it.
void* StationLinkThread(void* station_link);

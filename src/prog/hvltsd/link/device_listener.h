// The listener for access devices on TCP port 27605. It runs in a thread of
// its own and starts one link process per connection.
#pragma once

#include <cstdint>

class LinkProcessRegistry;

constexpr uint16_t kDeviceLinkPort = 27605;

// Starts the listener thread and detaches it; logs and returns when the
// thread cannot be created (the daemon then runs without devices).
void StartDeviceListener(LinkProcessRegistry& registry);

// The listener thread. Set-up failures end the daemon with status 1; accept
// and fork failures that a later try may not meet back off and go on.
void* SocketListenerThread(void* registry);

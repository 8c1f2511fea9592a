// The listener for access devices on TCP port 27605. It runs in a thread of
// its own and forks one link process per connection.
#pragma once

void StartDeviceListener();

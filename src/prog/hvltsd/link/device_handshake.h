// The step of a link process between the accepted socket and the end of the
// link: the handshake, which goes on into the session start and returns only
// when the link has ended or failed.
#pragma once

#include "link/framing/device_connection.h"

class IDisplayManagerClient;
struct LinkState;

// Runs the handshake under its time limit and reports its end to the
// listener; an accepted device's session is started and runs until its link
// ends. The connection keeps its socket, which the caller closes. The
// session's link runs on `state`; its display comes from `display_manager`.
void RunDeviceHandshake(DeviceConnection& connection, LinkState& state, IDisplayManagerClient& display_manager);

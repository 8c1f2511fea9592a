// The step of a link process between the accepted socket and the end of the
// link: the handshake, which goes on into the session start and returns only
// when the link has ended or failed.
#pragma once

#include "device_connection.h"

// Runs the handshake under its time limit and reports its end to the
// listener. An accepted device gets the bare link until the session start
// joins. Takes the socket over (sets connection.socket to -1 once it is
// handed on).
void RunDeviceHandshake(DeviceConnection& connection);

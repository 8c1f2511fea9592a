// The step of a link process between the accepted socket and the end of the
// link: the handshake, which goes on into the session start and returns only
// when the link has ended or failed.
#pragma once

#include "device_connection.h"

// Until the handshake and the session start join, the connection runs as a
// bare link: the control slot only, no session and nothing to send. Takes
// the socket over (sets connection.socket to -1 once it is handed on).
void RunDeviceHandshake(DeviceConnection& connection);

// What a link process runs once its device is accepted, until the session
// start takes this place: the link with the control slot alone, so that
// pings, property relays and USB attach requests work, and no session.
#pragma once

#include "device_connection.h"
#include "link_settings.h"
#include "linkwire/client_descriptor.h"

// Takes the socket over (connection.socket is -1 afterwards) and returns
// when the link has ended; 0, or 1 when the link could not start.
int RunBareLink(DeviceConnection& connection, const linkwire::ClientDescriptor& descriptor,
                const DeviceLinkSettings& settings);

// The send loop of the bare link: control work every 40 ms until the link stops.
void ControlOnlySendLoop(class ControlChannel& channel);

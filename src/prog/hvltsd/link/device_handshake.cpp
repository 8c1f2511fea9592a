#include "link/device_handshake.h"

#include "cryptlib/key_exchange.h"
#include "link/handshake/server_handshake.h"
#include "link/listener/handshake_limits.h"
#include "link/session/device_autologin.h"
#include "link/session/link_settings.h"
#include "link/session/session_start.h"
#include "screen_encoder.h"
#include "sys/log.h"

void RunDeviceHandshake(DeviceConnection& connection, LinkState& state, IDisplayManagerClient& display_manager) {
    DeviceLinkSettings settings = ReadDeviceLinkSettings();
    // A refused key file is logged as a fault here, and the handshake then
    // fails at the device's check value: no secret stands in for it.
    ApplyKeyMaterialSettings(settings);
    HandshakeTimer timer(connection.socket, settings.handshake_timeout);
    Handshake(connection, cryptlib::ProcessKeyPairTable(),
              [&](DeviceConnection& accepted, linkwire::ClientDescriptor& descriptor) {
                  bool expired = timer.Stop();
                  ReportHandshakeDone();
                  // The time limit has already shut the socket's reading side.
                  if (expired) return 1;
                  ApplyAutologinProfile(descriptor);
                  SessionStartSettings start;
                  start.link = settings;
                  start.station.segment.create_encoder = [] { return std::make_unique<ScreenEncoder>(); };
                  return accepted.StartSession(state, descriptor, display_manager, start);
              });
    timer.Stop();
    ReportHandshakeDone();
}

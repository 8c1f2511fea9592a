// The blocking calls to the display manager (com.Halvermoot.DisplayManager
// on the system bus), over the proxy generated from its interface. The calls
// share one bus connection, each makes one blocking call; calls from several
// threads are made one after the other. An answer that comes after the
// reply time-out is lost here: the daemon and its links use the queued
// BusDisplayManagerClient, which still takes it.
#pragma once

#include <chrono>
#include <mutex>

#include "display_manager_client.h"

// Asks the display manager to start a display. On success `*display`
// receives the display text it answered (":" and the display number),
// allocated with malloc and released by the caller with free. A null `mode`
// is the empty text: the display manager's default module. False on any
// failure, and `*display` is then left as it was.
bool dm_start_display(const char* device, const char* device_id, const char* session_id, char** display,
                      const char* mode);
// Asks the display manager to stop the display with that text.
void dm_stop_display(const char* display);

// The same with a chosen reply time-out. The stop answers whether the
// request reached the display manager (false: no answer, no display manager,
// no bus), so that a caller knows whether to try it again.
bool dm_start_display_within(std::chrono::milliseconds reply_timeout, const char* device, const char* device_id,
                             const char* session_id, char** display, const char* mode);
bool dm_stop_display_within(std::chrono::milliseconds reply_timeout, const char* display);

// dbus-c++ takes a new connection's loop from one process-wide pointer,
// which the client sets to a loop of its own while it connects. Code that
// connects on another loop sets the pointer under this lock too.
std::mutex& dbus_dispatcher_pointer_lock();

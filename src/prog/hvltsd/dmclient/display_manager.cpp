/*
 * Both signal handlers pass the display text unchanged to standard output and the system log; the
 * constructor only binds the proxy to its connection, path and service.
 */
#include "display_manager.h"

#include <cstdio>

#include "dm_client_log.h"

namespace {

void report_display(const std::string& display) {
    fputs(display.c_str(), stdout);
    dmclient_log(display.c_str());
}

}  // namespace

DisplayManager::DisplayManager(DBus::Connection& connection, const char* path, const char* service)
    : DBus::ObjectProxy(connection, path, service) {}

void DisplayManager::DisplayStopped(const std::string& display) { report_display(display); }

void DisplayManager::DisplayStarted(const std::string& display) { report_display(display); }

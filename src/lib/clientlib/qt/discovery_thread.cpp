/*
 * Runs a given body on a thread of its own and logs an exception that leaves it, because one
 * escaping a std::thread would terminate the whole process.
 */
#include "clientlib/qt/discovery_thread.h"

#include "sys/log.h"

#include <exception>

std::thread start_discovery_thread(const char* name, std::function<void()> body) {
    // The name is captured as a pointer, so its text must outlive the thread.
    return std::thread([name, body = std::move(body)] {
        try {
            body();
        } catch (const std::exception& e) {
            HV_LOG(LOG_LEVEL_ERROR, "Discovery %s thread ended: %s", name, e.what());
        } catch (...) {
            HV_LOG(LOG_LEVEL_ERROR, "Discovery %s thread ended by an unknown failure", name);
        }
    });
}

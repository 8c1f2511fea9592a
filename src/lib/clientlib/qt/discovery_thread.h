// The threads of discovery: what escapes a thread's body is logged there,
// never thrown out of the thread.
#pragma once

#include <functional>
#include <thread>

std::thread start_discovery_thread(const char* name, std::function<void()> body);

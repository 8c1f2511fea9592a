// Collects what the process logs while it lives, instead of the system log.
#pragma once

#include "sys/log.h"

#include <string>
#include <vector>

class LogCapture {
public:
    LogCapture() {
        log_enable_all_categories();
        log_set_sink(&LogCapture::Add, &lines_);
    }
    ~LogCapture() { log_set_sink(nullptr, nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string>& Lines() { return lines_; }

private:
    static void Add(const char* line, void* context) {
        static_cast<std::vector<std::string>*>(context)->push_back(line);
    }

    std::vector<std::string> lines_;
};

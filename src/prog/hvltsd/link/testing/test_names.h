// Readable test names for table-driven cases that carry a `what` text.
#pragma once

#include <cctype>
#include <string>

inline std::string CaseName(const char* what) {
    std::string name;
    for (const char* c = what; *c; ++c) name += isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

#define HV_CASE_NAMES [](const auto& info) { return CaseName(info.param.what); }

// The daemon's exception: an integer code and a text. Always thrown and
// caught by value.
#pragma once

#include <stdexcept>
#include <string>

class NError : public std::runtime_error {
public:
    NError(int code, const std::string& text) : std::runtime_error(text), code_(code) {}
    explicit NError(int code) : NError(code, "error " + std::to_string(code)) {}

    int Code() const { return code_; }
    const char* Text() const { return what(); }

private:
    int code_;
};

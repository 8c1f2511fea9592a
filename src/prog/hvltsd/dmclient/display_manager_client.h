// The display manager as the daemon reaches it: its two requests, made the
// way sessions make them (no display mode). The daemon wires the bus client,
// tests wire a recording fake.
#pragma once

#include <chrono>
#include <optional>
#include <string>

// Bounds each call, so that a display manager that does not answer cannot
// hold a caller (and the session locks it may hold) for long.
constexpr std::chrono::milliseconds kDmReplyTimeout{10000};

class IDisplayManagerClient {
public:
    virtual ~IDisplayManagerClient() = default;
    // The display text (":N") of the started display, none on any failure.
    virtual std::optional<std::string> StartDisplay(const std::string& device, const std::string& device_id,
                                                    const std::string& session_id) = 0;
    virtual void StopDisplay(const std::string& display) = 0;
};

// Failed automatic log-in checks, counted per station and per peer address.
// Every link is a process of its own, so the counts live in one root-only
// state file that all of them lock and update; a check after failures waits
// a delay that doubles with each failure, so passwords cannot be guessed
// through one handshake after another at full speed.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

// Not "/var/run/hvltsd": that path is the daemon's PID file.
constexpr const char* kAutologinFailureFolder = "/var/run/hvltsd-autologin";

struct AutologinDelaySettings {
    std::chrono::seconds base{1};  // the delay after the first failure
    std::chrono::seconds max{30};
};

// The delay that `failures` earlier failures earn: none without any, else
// base doubled per failure after the first, at most max.
std::chrono::seconds AutologinFailureDelay(unsigned failures, const AutologinDelaySettings& settings);

class AutologinFailureFile {
public:
    using Clock = std::function<time_t()>;
    static constexpr time_t kMemorySeconds = 15 * 60;  // a count expires this long after its last failure
    static constexpr size_t kMaxEntries = 4096;        // the oldest go first

    explicit AutologinFailureFile(
        std::string folder = kAutologinFailureFolder, Clock now = [] { return time(nullptr); });

    struct Reading {
        unsigned failures = 0;  // of the station or the address, whichever has more
        bool log = false;       // true at most once per `log_interval` across all links
    };
    // Reads the counts; `log` is taken for the caller when a delay is due.
    Reading Read(const std::string& station, uint32_t address, time_t log_interval);
    // A failure counts for both; a success clears the station's count.
    void Record(const std::string& station, uint32_t address, bool accepted);

private:
    template <typename Change>
    void Update(Change&& change);

    std::string folder_;
    Clock now_;
};

// Waits out the delay before a check and records its result afterwards.
class AutologinThrottle {
public:
    // Sleeps for the time given; false when the link was stopped meanwhile.
    using Sleep = std::function<bool(std::chrono::milliseconds)>;

    AutologinThrottle(AutologinFailureFile& file, AutologinDelaySettings settings, Sleep sleep)
        : file_(file), settings_(settings), sleep_(std::move(sleep)) {}

    // False when the link was stopped during the delay: then no check runs.
    bool WaitBeforeCheck(const std::string& station, uint32_t address);
    void Record(const std::string& station, uint32_t address, bool accepted) {
        file_.Record(station, address, accepted);
    }

private:
    AutologinFailureFile& file_;
    AutologinDelaySettings settings_;
    Sleep sleep_;
};

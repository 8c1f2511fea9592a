/*
 * Keeps failure counts in a small text file shared by several processes and turns them into a
 * waiting time before a log-in check. Both Read and Record go through Update, which locks the
 * file, parses it, applies a change and writes everything back. A caller runs
 * AutologinThrottle::WaitBeforeCheck, then its check, then Record, so the next wait reflects the
 * result.
 */
#include "link/session/autologin_failures.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <vector>

#include "sys/log.h"

namespace {

constexpr const char* kStateFileName = "failures";
constexpr off_t kMaxFileBytes = 256 * 1024;
constexpr time_t kLogIntervalSeconds = 10;

struct Entry {
    unsigned count = 0;
    time_t last = 0;
};

// "s <station> <count> <last>", "a <address> <count> <last>", "l <last log>".
struct State {
    // Stations and addresses have separate maps, so a station whose name looks like an address key
    // cannot collide with one.
    std::map<std::string, Entry> stations, addresses;
    time_t last_log = 0;
};

// Needs the current time to drop expired entries. When a key appears twice, the later line wins.
State parse(const std::string& text, time_t now) {
    State state;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string kind, key;
        Entry entry;
        if (!(fields >> kind)) continue;
        if (kind == "l") {
            time_t when = 0;
            // A log time in the future, as after the clock was set back, is ignored; otherwise it
            // would silence the warnings until the clock caught up.
            if (fields >> when && when <= now) state.last_log = when;
            continue;
        }
        // Malformed or expired lines are dropped; the next write leaves them out.
        if (!(fields >> key >> entry.count >> entry.last) || entry.count == 0 || entry.last > now ||
            now - entry.last > AutologinFailureFile::kMemorySeconds) {
            continue;
        }
        if (kind == "s") state.stations[key] = entry;
        if (kind == "a") state.addresses[key] = entry;
    }
    return state;
}

// Each removal searches the whole map, which stays cheap because a single Record adds at most one
// entry to each.
void keep_newest(std::map<std::string, Entry>& entries, size_t limit) {
    while (entries.size() > limit) {
        auto oldest = std::min_element(entries.begin(), entries.end(),
                                       [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
        entries.erase(oldest);
    }
}

// Trims the state it is given before writing, so each map is held to 2048 entries and many
// addresses cannot push out the stations.
std::string format(State& state) {
    keep_newest(state.stations, AutologinFailureFile::kMaxEntries / 2);
    keep_newest(state.addresses, AutologinFailureFile::kMaxEntries / 2);
    std::ostringstream out;
    out << "l " << state.last_log << '\n';
    for (const auto& [key, entry] : state.stations)
        out << "s " << key << ' ' << entry.count << ' ' << entry.last << '\n';
    for (const auto& [key, entry] : state.addresses)
        out << "a " << key << ' ' << entry.count << ' ' << entry.last << '\n';
    return out.str();
}

std::string address_key(uint32_t address) { return std::to_string(address); }

// The station name goes into a line of its own: nothing that splits it.
bool usable_station(const std::string& station) {
    // An unusable name is no error: Read and Record then go by the address alone.
    return !station.empty() && station.size() <= 64 &&
           std::none_of(station.begin(), station.end(), [](unsigned char c) { return c <= ' ' || c >= 0x7F; });
}

// The folder root-only and ours, never through a link.
bool prepare_folder(const std::string& folder) {
    // A folder that already exists is accepted at this point, and the checks below decide whether
    // it may be used.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info {};
    // Any permission for group or others refuses the folder: 0750 & 077 leaves 050.
    return lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & 077) == 0;
}

int open_state_file(const std::string& folder) {
    if (!prepare_folder(folder)) return -1;
    const std::string path = folder + "/" + kStateFileName;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct stat info {};
    // The checks are made on the open descriptor, so they concern the very file that will be read
    // and written. fchmod narrows the mode of a file that already existed.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() || fchmod(fd, 0600) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string read_bounded(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || info.st_size > kMaxFileBytes) return "";  // too big: start afresh
    std::string text(static_cast<size_t>(info.st_size), '\0');
    ssize_t got = pread(fd, text.data(), text.size(), 0);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

}  // namespace

// With base 1 and max 30, failures 1 to 6 give 1, 2, 4, 8, 16 and 30 seconds; the sixth would be
// 32 without the cap.
std::chrono::seconds AutologinFailureDelay(unsigned failures, const AutologinDelaySettings& settings) {
    if (failures == 0) return std::chrono::seconds{0};
    std::chrono::seconds delay = settings.base;
    // Doubling stops once max is reached, so a very high count neither lengthens the loop nor
    // overflows the delay.
    for (unsigned i = 1; i < failures && delay < settings.max; ++i) delay *= 2;
    return std::min(delay, settings.max);
}

AutologinFailureFile::AutologinFailureFile(std::string folder, Clock now)
    : folder_(std::move(folder)), now_(std::move(now)) {}

// The change is not run when the file cannot be opened or locked, so Read then returns its
// defaults: no failures and no log.
template <typename Change>
void AutologinFailureFile::Update(Change&& change) {
    const int fd = open_state_file(folder_);
    if (fd < 0) {
        HV_LOG(LOG_LEVEL_ERROR, "Autologin failure counts in %s cannot be used (%d)", folder_.c_str(), errno);
        return;
    }
    // One lock across read, change and write: the links run at once.
    if (flock(fd, LOCK_EX) == 0) {
        // The time is taken after the wait for the lock. An earlier reading could be older than an
        // entry the last holder just wrote, and parse would drop that entry as lying in the
        // future.
        const time_t now = now_();
        State state = parse(read_bounded(fd), now);
        change(state, now);
        const std::string text = format(state);
        // Without the truncation, a text shorter than the old one would leave the old tail behind
        // it.
        if (ftruncate(fd, 0) != 0 || pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
            HV_LOG(LOG_LEVEL_ERROR, "Autologin failure counts in %s not written (%d)", folder_.c_str(), errno);
        }
    }
    // Closing the descriptor also releases the lock.
    close(fd);
}

AutologinFailureFile::Reading AutologinFailureFile::Read(const std::string& station, uint32_t address,
                                                         time_t log_interval) {
    Reading reading;
    // A read also writes the file back, which stores a newly taken log time and leaves out expired
    // entries.
    Update([&](State& state, time_t now) {
        if (usable_station(station)) {
            if (auto it = state.stations.find(station); it != state.stations.end()) reading.failures = it->second.count;
        }
        if (auto it = state.addresses.find(address_key(address)); it != state.addresses.end())
            reading.failures = std::max(reading.failures, it->second.count);
        // The log time is shared by all stations and addresses. With an interval of 10 and a last
        // log at 100, a reading at 105 stays silent and one at 110 logs.
        if (reading.failures > 0 && now - state.last_log >= log_interval) {
            state.last_log = now;
            reading.log = true;
        }
    });
    return reading;
}

void AutologinFailureFile::Record(const std::string& station, uint32_t address, bool accepted) {
    Update([&](State& state, time_t now) {
        const bool station_ok = usable_station(station);
        if (accepted) {
            // The address keeps its count, so a success for one station does not clear failures
            // the same address caused at others.
            if (station_ok) state.stations.erase(station);
            return;
        }
        // A key not seen before gets a zeroed entry here, so its first failure counts as 1.
        for (Entry* entry : {station_ok ? &state.stations[station] : nullptr, &state.addresses[address_key(address)]}) {
            if (!entry) continue;
            // The count stops at 65535, which keeps its field in the file at five digits.
            entry->count = entry->count < UINT16_MAX ? entry->count + 1 : entry->count;
            entry->last = now;
        }
    });
}

bool AutologinThrottle::WaitBeforeCheck(const std::string& station, uint32_t address) {
    // The file is closed and unlocked again before the sleep below, so a waiting link does not
    // hold up the others.
    const AutologinFailureFile::Reading reading = file_.Read(station, address, kLogIntervalSeconds);
    const std::chrono::seconds delay = AutologinFailureDelay(reading.failures, settings_);
    if (delay.count() == 0) return true;
    if (reading.log) {
        char text[INET_ADDRSTRLEN] = "unknown ip";
        // inet_ntop expects network byte order, so the address has to arrive that way. Zero leaves
        // the text "unknown ip".
        in_addr in{address};
        if (address) inet_ntop(AF_INET, &in, text, sizeof text);
        HV_LOG(LOG_LEVEL_WARN, "[%s] %u failed autologin checks from %s: the next waits %lld s", station.c_str(),
               reading.failures, text, static_cast<long long>(delay.count()));
    }
    return sleep_(delay);
}

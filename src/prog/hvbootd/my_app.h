// The boot server's application object: its server name and the table of up
// to 32 open images, which the protocol worker looks up per block request and
// the main thread sweeps for idle images.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>

#include "boot_request.h"
#include "config/config_file.h"
#include "image_key.h"
#include "keld_thread.h"
#include "server_name.h"
#include "sys/log_throttle.h"

class CImageFile;
class CWorkThrd;

inline constexpr size_t kImageSlots = 32;
inline constexpr size_t kWorkerSlots = 16;
// Files of the boot folder whose refusal is logged by name; past them one
// line says that further ones are not.
inline constexpr size_t kRefusedFilesLogged = 64;

// Where the application object reads from; the program keeps the defaults.
struct BootServerPaths {
    std::string boot_folder = kBootFolder;
    std::string config = kKorrelConfPath;
    std::string hostname = kHostnameFilePath;
};

class CMyApp {
public:
    // Reads the server name; the table starts empty.
    explicit CMyApp(BootServerPaths paths = {});
    // Stops the workers, then drops the tables' references.
    virtual ~CMyApp();
    CMyApp(const CMyApp&) = delete;
    CMyApp& operator=(const CMyApp&) = delete;

    // At most 64 bytes.
    const std::string& ServerName() const { return server_name_; }
    // The name as 16-bit units with zero extension, at most bytes / 2 - 1 of
    // them, the rest of the `bytes` bytes at `out` zero; always true.
    bool ServerNameUtf16(uint16_t* out, size_t bytes) const;

    // The image the request names, with one reference for the caller, who
    // releases it when done; null when there is none. A new file takes the
    // first free slot; in a full table it gets none until a sweep frees one.
    CImageFile* FindImage(const BootRequest& request);
    // One idle sweep: drops every image that has gone unused for the last
    // four sweeps.
    void SweepImages();

    const BootServerPaths& Paths() const { return paths_; }

    // Creates a protocol worker in the first free slot, opens its socket and
    // starts it; a worker whose socket cannot be set up is dropped. Called
    // with WorkerLock() held.
    void StartWorker(const KeldSettings& settings = {});
    std::mutex& WorkerLock() { return worker_lock_; }
    // The worker in `slot`, or null; the table keeps its reference.
    CWorkThrd* Worker(size_t slot) const { return slot < kWorkerSlots ? workers_[slot] : nullptr; }
    // Sleeps 20 seconds, sweeps the image table, for ever.
    [[noreturn]] void SweepForever();

private:
    CImageFile* OpenIntoTable(const BootRequest& request, const ImageKey& key);
    void LogRefusedName(const BootRequest& request);
    // Once per file name, for at most kRefusedFilesLogged names.
    void LogRefusedFile(const std::string& name, const char* refusal);

    const BootServerPaths paths_;
    std::string server_name_;

    std::mutex worker_lock_;  // the worker table
    std::array<CWorkThrd*, kWorkerSlots> workers_{};

    std::mutex image_lock_;  // the image table; taken before an image's lock
    std::array<CImageFile*, kImageSlots> images_{};
    LogThrottle refusal_log_{std::chrono::seconds(10)};
    std::set<std::string> refused_files_;  // under the image lock
    bool refused_files_full_logged_ = false;
};

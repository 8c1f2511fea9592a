// The link's reach into the remote USB host controller: one channel per
// attached port. The production channel is the driver's control node; a
// host controller served by a program on a UNIX socket stands in for it
// where the driver is not installed (tests).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "link/usb/urb_records.h"

constexpr const char* kRemoteHcdControlPath = "/dev/remote_hcd-ctl";
constexpr unsigned long kRemoteHcdBind = 0x6E01;
constexpr unsigned long kRemoteHcdUnbind = 0x6E03;

class IRemoteHcdChannel {
public:
    virtual ~IRemoteHcdChannel() = default;  // closes the channel
    // Binds the channel to the station (0x6E01); false when that failed.
    virtual bool Bind(uint32_t station_id) = 0;
    // Unbinds (0x6E03). A ReadRequest waiting in another thread returns with
    // a failure, and so does every later one.
    virtual void Unbind() = 0;
    // Waits for one transfer request: its record into `record` and its data
    // into `data`, in one read. The bytes read (record included), or -1 with
    // errno set (EINTR: a signal cut the wait).
    virtual ssize_t ReadRequest(std::span<uint8_t, kUrbRecordSize> record, std::span<uint8_t> data) = 0;
    // Writes one result record and its data in one write; false on failure.
    virtual bool WriteResult(std::span<const uint8_t, kUrbRecordSize> record, std::span<const uint8_t> data) = 0;
};

// Opens a new channel. Never null: a channel that could not be opened fails
// every call.
using RemoteHcdOpener = std::function<std::unique_ptr<IRemoteHcdChannel>()>;

// The driver's control node.
RemoteHcdOpener RemoteHcdNodeOpener(const char* path = kRemoteHcdControlPath);
// A host controller served on the UNIX stream socket at `path`.
RemoteHcdOpener RemoteHcdSocketOpener(std::string path);

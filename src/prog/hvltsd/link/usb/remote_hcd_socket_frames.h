// Frames of a host controller served on a UNIX stream socket: u32 kind,
// u32 payload length, payload; little-endian. The link binds, unbinds and
// writes results; the host controller sends transfer requests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "link/usb/urb_records.h"

enum class HcdFrame : uint32_t { kBind = 1, kUnbind = 2, kResult = 3, kRequest = 4 };
constexpr size_t kHcdFrameHeaderSize = 8;
// A request or result: the record and at most one transfer's data.
constexpr size_t kHcdMaxPayload = kUrbRecordSize + linkwire::kUsbMaxTransfer;

// SessionSetupRecord: what the session start hands to the StationLink
// constructor (by value; in memory only).
#pragma once

#include <cstddef>
#include <cstdint>

#include "cellstream/encoder_caps.h"
#include "link/framing/slot_roles.h"

constexpr size_t kSetupCapsSize = kEncoderCapsSize;

struct SetupSlotEntry {
    uint16_t flags;
    uint16_t id;
};

struct SessionSetupRecord {
    uint32_t station_id;
    int32_t device_socket;
    uint32_t width;
    uint32_t height;
    uint32_t depth;
    uint8_t encrypted;
    uint8_t key_derivation;
    uint8_t unused_22[2];
    // A pointer does not fit these four bytes on every host: the record names
    // the connection's crypto context by its key id (the link process id),
    // and the context itself travels beside the record. Not owned.
    uint32_t crypt_context_key;
    // Control, audio, video, input, USB; the USB version word in the place
    // of a sixth entry; then stream and Kite.
    SetupSlotEntry control;
    SetupSlotEntry audio;
    SetupSlotEntry video;
    SetupSlotEntry input;
    SetupSlotEntry usb;
    uint32_t usb_version;
    SetupSlotEntry stream;
    SetupSlotEntry kite;
    uint8_t capabilities[kSetupCapsSize];
};
static_assert(sizeof(SessionSetupRecord) == 856);
static_assert(offsetof(SessionSetupRecord, device_socket) == 4);
static_assert(offsetof(SessionSetupRecord, width) == 8);
static_assert(offsetof(SessionSetupRecord, height) == 12);
static_assert(offsetof(SessionSetupRecord, depth) == 16);
static_assert(offsetof(SessionSetupRecord, encrypted) == 20);
static_assert(offsetof(SessionSetupRecord, key_derivation) == 21);
static_assert(offsetof(SessionSetupRecord, crypt_context_key) == 24);
static_assert(offsetof(SessionSetupRecord, control) == 28);
static_assert(offsetof(SessionSetupRecord, audio) == 32);
static_assert(offsetof(SessionSetupRecord, video) == 36);
static_assert(offsetof(SessionSetupRecord, input) == 40);
static_assert(offsetof(SessionSetupRecord, usb) == 44);
static_assert(offsetof(SessionSetupRecord, usb_version) == 48);
static_assert(offsetof(SessionSetupRecord, stream) == 52);
static_assert(offsetof(SessionSetupRecord, kite) == 56);
static_assert(offsetof(SessionSetupRecord, capabilities) == 60);

// The record's slot entries from the table, and back.
void PutSetupSlots(SessionSetupRecord& record, const SlotTable& slots);
SlotTable SetupSlots(const SessionSetupRecord& record);

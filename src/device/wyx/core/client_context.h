// The record every slot plug-in receives in `init`, and the entry points a
// plug-in exports. Its layout is an interface to plug-ins built apart from
// wyx: on the 32-bit device the offsets below are fixed; the x86-64 build of
// the tests lays the same fields out naturally, and its plug-ins are built
// from this same header.
#pragma once

#include <pthread.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "linkwire/slot_header.h"
#include "session_crypt.h"

extern "C" {

struct ClientContext;

// The header of a data message as received, with the body bytes not yet read.
struct SlotRxHeader {
    linkwire::SlotHeader header;
    uint32_t remaining;
};

// A plug-in's exported `cap` record: its first word selects the slot.
struct PluginCap {
    uint32_t slot;
    uint32_t version_first;
    uint32_t version_second;
};

using PluginInitFn = int (*)(ClientContext* context, int slot);
using PluginRunFn = void* (*)(void* argument);
using PluginStopFn = int (*)();
using PluginDispatchFn = int (*)(SlotRxHeader* header);
using PluginSassFn = int (*)(ClientContext* context, uint32_t a, uint32_t b);

struct slot_manager {
    const PluginCap* cap;  // null: the slot has no plug-in
    PluginInitFn init;
    PluginRunFn run;
    PluginStopFn stop;
    PluginDispatchFn dispatch;
    PluginSassFn sass;
    uint32_t cipher_index;
    uint32_t receive_protected;
    uint32_t send_protected;
};

using SlotRxFn = int (*)(ClientContext* context, SlotRxHeader* header, void* buffer, int size, int* data_offset);
using SlotTxFn = int (*)(ClientContext* context, linkwire::SlotHeader* header, const void* body);
using ControlValuesFn = int (*)(ClientContext* context, uint32_t a, uint32_t b);
using SlotCallFn = int (*)(ClientContext* context, int slot, uint32_t a, uint32_t b);
using ControlTextFn = int (*)(ClientContext* context, const char* format, va_list arguments);

constexpr int kSlotCount = 5;
constexpr int kMaxHidPaths = 32;
constexpr int kMaxVideoModes = 20;

struct ClientVideoMode {
    uint32_t width;
    uint32_t height;
    uint8_t refresh[4];  // the same value in each byte
};

struct ClientContext {
    uint32_t reserved0;
    uint32_t stop;  // the receive loop runs while this is 0
    uint32_t session_code;
    uint32_t head;
    uint32_t reserved1;
    char serial[32];
    uint8_t mac[6];
    uint8_t reserved2[2];
    slot_manager slots[kSlotCount];
    uint32_t compatibility;
    wyx::SessionCryptState crypt;
    pthread_mutex_t send_mutex;
    int socket;
    uint32_t profile_value;
    pthread_mutex_t plugin_mutex_a;
    uint8_t reserved3[16];
    char* hid_paths[kMaxHidPaths];
    uint32_t hid_path_count;
    pthread_mutex_t plugin_mutex_b;
    uint32_t width;
    uint32_t height;
    uint32_t depth;
    ClientVideoMode video_modes[kMaxVideoModes];
    uint32_t video_mode_count;
    uint32_t refresh_rate;
    char* framebuffer_path;
    uint8_t reserved4[3384];
    uint32_t profile_pair[2];
    uint32_t usb_enabled;
    uint32_t usb_turbo;
    pthread_mutex_t plugin_mutex_c;
    uint32_t stream_capable;
    uint32_t logon_mode;
    char16_t user_name[32];
    char16_t password[32];
    uint32_t optional_blocks;
    char16_t block_b[260];
    char16_t block_a[260];
    SlotRxFn slot_rx;
    SlotTxFn slot_tx;
    ControlValuesFn send_control_values;
    SlotCallFn slot_call;
    ControlTextFn send_control_text;
};

}  // extern "C"

#if __SIZEOF_POINTER__ == 4
static_assert(offsetof(ClientContext, serial) == 0x14);
static_assert(offsetof(ClientContext, slots) == 0x3C);
static_assert(sizeof(slot_manager) == 36);
static_assert(offsetof(ClientContext, crypt) == 0xF4);
static_assert(offsetof(ClientContext, send_mutex) == 0xEBC);
static_assert(offsetof(ClientContext, socket) == 0xED4);
static_assert(offsetof(ClientContext, hid_paths) == 0xF04);
static_assert(offsetof(ClientContext, width) == 0xFA0);
static_assert(offsetof(ClientContext, video_mode_count) == 0x109C);
static_assert(offsetof(ClientContext, profile_pair) == 0x1DE0);
static_assert(offsetof(ClientContext, stream_capable) == 0x1E08);
static_assert(offsetof(ClientContext, user_name) == 0x1E10);
static_assert(offsetof(ClientContext, block_a) == 0x209C);
static_assert(offsetof(ClientContext, slot_rx) == 0x22A4);
static_assert(offsetof(ClientContext, send_control_text) == 0x22B4);
#endif

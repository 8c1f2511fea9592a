// The messages of the local request protocol: the 8-byte header that every
// message begins with, the request, reply and notification records, the
// command set, the result codes and the session events. All integers are
// little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records/device_record.h"
#include "records/identity.h"
#include "records/session_record.h"

// Header bytes: 'Z', 'C', kind, 0x36, then the u32 `Cmd.size`.
constexpr uint8_t kNetApiMarkZ = 'Z';
constexpr uint8_t kNetApiMarkC = 'C';
constexpr uint8_t kNetApiMark3 = 0x36;

constexpr uint8_t kNetApiKindRequest = 0x19;
constexpr uint8_t kNetApiKindReply = 0x99;
constexpr uint8_t kNetApiKindNotify = 0x1B;

// The first four header bytes read as one u32.
constexpr uint32_t NETAPI_REQUEST = 0x3619435a;
constexpr uint32_t NETAPI_REPLY = 0x3699435a;
constexpr uint32_t NETAPI_NOTIFY = 0x361b435a;

// The server's TCP port.
constexpr uint16_t kNetApiPort = 3581;

constexpr uint32_t kNetApiHeaderSize = 8;
constexpr uint32_t kNetApiKindOffset = 2;

// Request flags (offset 28).
constexpr uint16_t kNetApiFlagDataToEnd = 0x1;  // data size = `Cmd.size` - `DataOffs`
constexpr uint16_t kNetApiFlagPart56 = 0x2;
constexpr uint16_t kNetApiFlagPart64 = 0x4;

constexpr uint32_t kNetApiPart48 = 48;
constexpr uint32_t kNetApiPart56 = 56;
constexpr uint32_t kNetApiPart64 = 64;
constexpr size_t kNetApiArgumentCount = 5;  // at 44, 48, 52, 56, 60
constexpr uint32_t kNetApiFirstArgumentOffset = 44;

// Where the served commands keep their arguments.
constexpr uint32_t kNetApiArgFirst = 44;    // registration key or id, list flags, a read's display
constexpr uint32_t kNetApiArgKeyKind = 48;  // start and stop: SessionKeyKind
constexpr uint32_t kNetApiArgKey = 52;      // start and stop: the key; the station id of
                                            // NETAPI_SET_DISPLAY and NETAPI_SET_SESSION_PROGRAM;
                                            // the display of NETAPI_SET_SESSION_STATE
constexpr uint32_t kNetApiArgValue = 56;    // the display of NETAPI_SET_DISPLAY, the state of
                                            // NETAPI_SET_SESSION_STATE
constexpr uint32_t kNetApiArgLinkPid = 48;  // NETAPI_SET_DISPLAY: the reporting link process, 0 for none
constexpr uint32_t kNetApiArgAddress = 60;  // NETAPI_CREATE_SESSION: the device's IPv4 address

constexpr uint32_t kNetApiReplySize = 52;
constexpr uint32_t kNetApiNotifySize = 56;

// The largest legitimate messages: a request carrying a whole DeviceRecord,
// and a reply carrying the list of every possible session.
constexpr uint32_t kNetApiLargestRequest = kNetApiPart64 + kDeviceRecordSize;
constexpr uint32_t kNetApiLargestSessionList = session_list_size(kSessionNumberLast);
constexpr uint32_t kNetApiLargestReply = kNetApiReplySize + kNetApiLargestSessionList;

// What each side is willing to take in one message. Larger frames close the
// connection instead of being allocated; both bounds leave room above the
// largest legitimate message.
constexpr uint32_t kNetApiServerMessageLimit = 64 * 1024;
constexpr uint32_t kNetApiClientMessageLimit = 1024 * 1024;
static_assert(kNetApiServerMessageLimit > kNetApiLargestRequest);
static_assert(kNetApiClientMessageLimit > kNetApiLargestReply);

enum NetApiCommand : uint32_t {
    NETAPI_REGISTER = 4207,
    NETAPI_UNREGISTER = 4208,
    NETAPI_CREATE_SESSION = 8193,
    NETAPI_GET_SESSION_RECORDS = 8196,
    NETAPI_START_SESSION = 8197,
    NETAPI_STOP_SESSION = 8198,
    NETAPI_GET_SESSION_INFO = 8212,
    NETAPI_DEPRECATED = 8213,
    NETAPI_GET_SESSION_PROGRAM = 8214,
    NETAPI_SET_DISPLAY = 8215,
    NETAPI_PING = 8216,
    NETAPI_SET_SESSION_STATE = 8217,
    NETAPI_SET_SESSION_PROGRAM = 8224,
    // Codes the client can send and the server does not serve.
    NETAPI_COMMAND_8194 = 8194,
    NETAPI_COMMAND_8199 = 8199,
    NETAPI_COMMAND_8202 = 8202,
    NETAPI_COMMAND_8204 = 8204,
    NETAPI_COMMAND_8208 = 8208,
    NETAPI_COMMAND_8209 = 8209,
    NETAPI_COMMAND_8210 = 8210,
};

// Result codes of the server. Commands answer 1 in several senses, named
// here per command.
constexpr int32_t kNetApiSuccess = 0;
constexpr int32_t kNetApiPingAnswer = 1;
constexpr int32_t kNetApiStateAnswer = 1;    // NETAPI_SET_SESSION_STATE, found or not
constexpr int32_t kNetApiStopNoMatch = 1;    // NETAPI_STOP_SESSION found no session
constexpr int32_t kNetApiDisplayNotSet = 0;  // NETAPI_SET_DISPLAY: no session, or another link's
constexpr int32_t kNetApiDisplaySet = 1;     // NETAPI_SET_DISPLAY found the station's session
constexpr int32_t kNetApiAccessDenied = 5;   // a changing command from a peer other than root on this host
constexpr int32_t kNetApiNoMemory = 8;
constexpr int32_t kNetApiInvalidParameter = 87;
constexpr int32_t kNetApiBufferTooSmall = 122;
constexpr int32_t kNetApiInvalidBuffer = 1784;
constexpr int32_t kNetApiEmptyProgram = 0x310013;
// NETAPI_START_SESSION resumed a suspended network session whose display
// still runs: no display is to be started.
constexpr int32_t kSessionStartResumed = static_cast<int32_t>(0x9493C532u);

// Notifications: the one registration key and the session events.
constexpr uint32_t kNetApiSessionEventsKey = 4209;
enum NetApiEvent : uint32_t {
    NETAPI_EVENT_SESSION_ADDED = 256,
    NETAPI_EVENT_SESSION_REMOVED = 257,  // carries no record
    NETAPI_EVENT_SESSION_STARTED = 262,
    NETAPI_EVENT_SESSION_STOPPED = 263,
};

// How a request names a session (start and stop).
enum SessionKeyKind : uint32_t {
    SESSION_KEY_STATION = 1,
    SESSION_KEY_DISPLAY = 2,
    SESSION_KEY_PROCESS = 4,
};

// NETAPI_GET_SESSION_RECORDS answers the session list's own results
// (records/session_record.h: session_list_result, kSessionListReservedFlags).
static_assert(kSessionListSuccess == kNetApiSuccess);
static_assert(kSessionListInvalidFlags == kNetApiInvalidParameter);
static_assert(kSessionListTooSmall == kNetApiBufferTooSmall);

#pragma pack(push, 1)
// The common 8-byte header; named so that `Cmd.size` reads as in the
// protocol's own description.
struct NetApiCmd {
    uint32_t kind;  // NETAPI_REQUEST, NETAPI_REPLY or NETAPI_NOTIFY
    uint32_t size;  // the whole message, this header included
};

// A request with the 64-byte command part; the shorter parts end after the
// first or third argument.
struct _RPCMESSAGE {
    NetApiCmd Cmd;
    uint8_t zero_8[8];
    uint32_t command;
    uint8_t zero_20[8];
    uint16_t flags;
    uint16_t DataOffs;   // 0 without a data part
    uint32_t data_size;  // read commands: the capacity of the requester's reply buffer
    uint32_t thread_id;  // chosen by the client, echoed in the reply
    uint32_t sequence;   // likewise
    uint32_t args[kNetApiArgumentCount];
};

struct NetApiReply {
    NetApiCmd Cmd;
    uint8_t zero_8[8];
    uint32_t command;
    uint8_t zero_20[8];
    uint16_t flags;
    uint16_t DataOffs;  // kNetApiReplySize with data, else 0
    uint32_t data_size;
    uint32_t thread_id;
    uint32_t sequence;
    int32_t result;
    uint32_t value;
};

struct NetApiNotification {
    NetApiCmd Cmd;
    uint8_t zero_8[8];
    uint32_t key;  // kNetApiSessionEventsKey
    uint8_t zero_20[8];
    uint32_t registration_id;
    uint32_t event;
    uint32_t station_id;
    uint32_t event_value;
    uint32_t zero_44;
    uint32_t payload_type;  // kSessionRecordTag with a record, else 0
    uint16_t data_offset;   // kNetApiNotifySize with a record, else 0
    uint16_t data_size;     // kSessionRecordSize with a record, else 0
};
#pragma pack(pop)

static_assert(sizeof(NetApiCmd) == kNetApiHeaderSize);
static_assert(offsetof(NetApiCmd, size) == 4);

static_assert(sizeof(_RPCMESSAGE) == kNetApiPart64);
static_assert(offsetof(_RPCMESSAGE, command) == 16);
static_assert(offsetof(_RPCMESSAGE, flags) == 28);
static_assert(offsetof(_RPCMESSAGE, DataOffs) == 30);
static_assert(offsetof(_RPCMESSAGE, data_size) == 32);
static_assert(offsetof(_RPCMESSAGE, thread_id) == 36);
static_assert(offsetof(_RPCMESSAGE, sequence) == 40);
static_assert(offsetof(_RPCMESSAGE, args) == kNetApiFirstArgumentOffset);

static_assert(sizeof(NetApiReply) == kNetApiReplySize);
static_assert(offsetof(NetApiReply, command) == 16);
static_assert(offsetof(NetApiReply, flags) == 28);
static_assert(offsetof(NetApiReply, DataOffs) == 30);
static_assert(offsetof(NetApiReply, data_size) == 32);
static_assert(offsetof(NetApiReply, thread_id) == 36);
static_assert(offsetof(NetApiReply, sequence) == 40);
static_assert(offsetof(NetApiReply, result) == 44);
static_assert(offsetof(NetApiReply, value) == 48);

static_assert(sizeof(NetApiNotification) == kNetApiNotifySize);
static_assert(offsetof(NetApiNotification, key) == 16);
static_assert(offsetof(NetApiNotification, registration_id) == 28);
static_assert(offsetof(NetApiNotification, event) == 32);
static_assert(offsetof(NetApiNotification, station_id) == 36);
static_assert(offsetof(NetApiNotification, event_value) == 40);
static_assert(offsetof(NetApiNotification, payload_type) == 48);
static_assert(offsetof(NetApiNotification, data_offset) == 52);
static_assert(offsetof(NetApiNotification, data_size) == 54);

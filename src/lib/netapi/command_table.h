// What the local request protocol says about each served command, one row
// per command in the order of the protocol's own command table. The request
// checks and the server's dispatch read these rows instead of keeping lists
// of command codes of their own, so a command is described in one place.
#pragma once

#include <cstdint>

#include "netapi/message.h"

// Who may send the command: changing commands only come from this host.
enum class NetApiSender { kThisHost, kAnyHost };

// kFull: the request must carry flag 0x4 and the 64-byte command part, else 87.
enum class NetApiCommandPart { kAny, kFull };

// What the data part of a request holds. kReplyCapacity: no data follows and
// the data-size field announces the requester's reply buffer (0 gets 1784).
enum class NetApiData { kNoData, kDeviceRecord, kProgramText, kReplyCapacity };

// The arguments judged before the command is served (87 when they fail).
enum class NetApiArgumentCheck {
    kNoCheck,
    kRegistrationKey,  // 44 must be kNetApiSessionEventsKey
    kSessionKey,       // 48 kind, 52 key: no station id 0
    kKnownSessionKey,  // as kSessionKey, and the kind is one of SessionKeyKind
    kStation,          // 52 is a station id other than 0
};

// What the server needs to serve the command.
enum class NetApiService {
    kConnection,  // the connection alone (registrations, ping, the deprecated code)
    kSessions,    // the session list
};

struct NetApiCommandFacts {
    NetApiCommand code;
    NetApiSender sender;
    NetApiCommandPart part;
    NetApiData data;
    NetApiArgumentCheck check;
    // The record a read command always answers whole, whatever was announced;
    // 0 when the reply buffer is the announced capacity.
    uint32_t reply_record_size;
    NetApiService service;
};

// The row of a served command; nullptr for the codes with no server case
// (the server sends no reply to them).
const NetApiCommandFacts* netapi_command_facts(uint32_t command);

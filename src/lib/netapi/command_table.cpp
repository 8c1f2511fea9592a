/*
 * Keeps the facts about the served commands in a constant table and finds a row by its command
 * code. Callers receive a pointer into the table itself, so nothing is allocated or copied, and a
 * command without a row is reported as a null pointer.
 */
#include "netapi/command_table.h"

#include <algorithm>
#include <iterator>

namespace {

using enum NetApiSender;
using enum NetApiCommandPart;
using enum NetApiData;
using enum NetApiArgumentCheck;
using enum NetApiService;

// NETAPI_DEPRECATED announces a capacity too, but it is never answered, so a
// capacity of 0 is not refused.
constexpr NetApiCommandFacts kCommands[] = {
    {NETAPI_REGISTER, kAnyHost, kAny, kNoData, kRegistrationKey, 0, kConnection},
    {NETAPI_UNREGISTER, kAnyHost, kAny, kNoData, kNoCheck, 0, kConnection},
    {NETAPI_CREATE_SESSION, kThisHost, kFull, kDeviceRecord, kNoCheck, 0, kSessions},
    {NETAPI_GET_SESSION_RECORDS, kAnyHost, kAny, kReplyCapacity, kNoCheck, 0, kSessions},
    {NETAPI_START_SESSION, kThisHost, kFull, kNoData, kSessionKey, 0, kSessions},
    {NETAPI_STOP_SESSION, kThisHost, kFull, kNoData, kKnownSessionKey, 0, kSessions},
    {NETAPI_GET_SESSION_INFO, kAnyHost, kAny, kReplyCapacity, kNoCheck, kSessionInfoRecordSize, kSessions},
    {NETAPI_DEPRECATED, kThisHost, kAny, kNoData, kNoCheck, 0, kConnection},
    {NETAPI_GET_SESSION_PROGRAM, kAnyHost, kAny, kReplyCapacity, kNoCheck, kSessionProgramRecordSize, kSessions},
    {NETAPI_SET_DISPLAY, kThisHost, kFull, kNoData, kStation, 0, kSessions},
    {NETAPI_PING, kAnyHost, kAny, kNoData, kNoCheck, 0, kConnection},
    {NETAPI_SET_SESSION_STATE, kThisHost, kFull, kNoData, kNoCheck, 0, kSessions},
    {NETAPI_SET_SESSION_PROGRAM, kThisHost, kFull, kProgramText, kStation, 0, kSessions},
};

}  // namespace

// Searches the rows from the top; the codes are distinct, so row order does not change the result.
// 8216 finds the NETAPI_PING row, while 8194 is in the enum but has no row and gives nullptr. A
// returned row stays valid for the whole run and must not be freed.
const NetApiCommandFacts* netapi_command_facts(uint32_t command) {
    const auto found = std::find_if(std::begin(kCommands), std::end(kCommands),
                                    [&](const NetApiCommandFacts& facts) { return facts.code == command; });
    return found == std::end(kCommands) ? nullptr : found;
}

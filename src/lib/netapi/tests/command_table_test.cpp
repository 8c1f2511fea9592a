/*
 * Checks the command table's lookup from both sides: codes that must have a row and codes that
 * must not. A command added to the table belongs in the first list, or its row goes untested here.
 */
#include "netapi/command_table.h"

#include <gtest/gtest.h>

namespace {

// The server answers exactly the commands of the protocol's table; the codes
// the client can still build get no row, and so no reply.
TEST(CommandTable, HoldsEveryServedCommandAndNothingElse) {
    const uint32_t served[] = {NETAPI_REGISTER,
                               NETAPI_UNREGISTER,
                               NETAPI_CREATE_SESSION,
                               NETAPI_GET_SESSION_RECORDS,
                               NETAPI_START_SESSION,
                               NETAPI_STOP_SESSION,
                               NETAPI_GET_SESSION_INFO,
                               NETAPI_DEPRECATED,
                               NETAPI_GET_SESSION_PROGRAM,
                               NETAPI_SET_DISPLAY,
                               NETAPI_PING,
                               NETAPI_SET_SESSION_STATE,
                               NETAPI_SET_SESSION_PROGRAM};
    for (uint32_t code : served) {
        const NetApiCommandFacts* facts = netapi_command_facts(code);
        // Must be an assertion that stops the test, because the next line dereferences the
        // pointer.
        ASSERT_NE(facts, nullptr) << code;
        // Catches a lookup that returns a neighbouring row instead of the requested one.
        EXPECT_EQ(facts->code, code);
    }
    // Besides the unserved client codes, this tries 0 and the registration key, a number that
    // travels in an argument and is not a command.
    const uint32_t unserved[] = {NETAPI_COMMAND_8194,    NETAPI_COMMAND_8199, NETAPI_COMMAND_8202, NETAPI_COMMAND_8204,
                                 NETAPI_COMMAND_8208,    NETAPI_COMMAND_8209, NETAPI_COMMAND_8210, 0,
                                 kNetApiSessionEventsKey};
    for (uint32_t code : unserved) EXPECT_EQ(netapi_command_facts(code), nullptr) << code;
}

}  // namespace

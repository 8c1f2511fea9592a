// The requests the client sends, byte for byte: one builder per client
// operation, each with the command part, flags and argument offsets of its
// command and zero elsewhere. The thread id and sequence number are 0 until
// the transaction stamps them (stamp_request).
//
// Builders that carry data answer nothing when the request would exceed what
// the server takes (kNetApiServerMessageLimit).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

using NetApiBytes = std::vector<uint8_t>;

// Data, when given and not empty, follows the 64-byte command part.
std::optional<NetApiBytes> build_create_session(uint32_t a48, uint32_t a52, uint32_t a56, uint32_t a60,
                                                std::span<const uint8_t> data);
std::optional<NetApiBytes> build_set_session_program(uint32_t station_id, std::span<const uint8_t> text);
NetApiBytes build_start_session(uint32_t kind, uint32_t key);
NetApiBytes build_stop_session(uint32_t kind, uint32_t key);
// Nothing unless both the station id and the display number are above 0.
// `link_pid`: the link process that reports its own session's display; 0
// sets the display of whatever session the station has.
std::optional<NetApiBytes> build_set_display_number(int32_t station_id, int32_t display_number, pid_t link_pid = 0);
NetApiBytes build_set_session_state(uint32_t display_number, uint32_t state);
NetApiBytes build_ping();

// The read commands announce their reply capacity in the data-size field.
NetApiBytes build_get_session_records(uint32_t list_flags, uint32_t capacity);
NetApiBytes build_get_session_info(uint32_t display_number, uint32_t capacity);
NetApiBytes build_get_session_program(uint32_t display_number, uint32_t capacity);
NetApiBytes build_deprecated(uint32_t display_number, uint32_t capacity);

// Codes the daemon does not serve; the client can still send them.
NetApiBytes build_command_8194(uint32_t a, uint32_t b);
NetApiBytes build_command_8194_ex(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
std::optional<NetApiBytes> build_command_8199(uint32_t a, uint32_t b, std::span<const uint8_t> data);
NetApiBytes build_command_8202(uint32_t a, uint32_t b, uint32_t c, uint32_t capacity);
NetApiBytes build_command_8204(uint32_t a, uint32_t b);
NetApiBytes build_command_8208(uint32_t a, uint32_t b);
std::optional<NetApiBytes> build_command_8209(std::span<const uint8_t> data);
std::optional<NetApiBytes> build_command_8210(std::span<const uint8_t> data);

// Marks a built request as a request of this transaction: kind word, thread
// id and sequence number. False for bytes too short to be a request.
bool stamp_request(std::span<uint8_t> request, uint32_t thread_id, uint32_t sequence);

// The requests with which the settings dialogs change a device: the
// set-settings request (type 15 with a P610 block, 18 with a Z610 block),
// the server-group start (12) and group (11) requests, and the refresh
// request (16). Builders only; the Sender stamps and sends them.
#pragma once

#include "clientlib/qt/server_group.h"
#include "console/commands/sender_job.h"

#include <QList>
#include <QStringList>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

constexpr std::uint16_t kSetSettingsSequence = 179;
constexpr std::uint16_t kSetExtSettingsSequence = 178;
constexpr std::uint16_t kServerGroupSequence = 120;
constexpr std::uint16_t kRefreshServersSequence = 236;
constexpr std::size_t kSettingsRequestHeaderSize = 40;
// The P610 request is built in a buffer of this size, whatever the version.
constexpr std::size_t kP610RequestBufferSize = 2764;
constexpr std::size_t kZ610RequestSize = 4284;
constexpr std::size_t kServerGroupRequestCapacity = 2048;

// A zeroed buffer of `buffer_size` bytes with the header (magic, type,
// sequence, total length 40 + block, `version` at 36) and `block` at 40.
SenderBytes make_settings_request(std::uint16_t type, std::uint16_t sequence, std::uint32_t version,
                                  std::span<const std::uint8_t> block, std::size_t buffer_size);
// The block area of such a request.
std::span<std::uint8_t> settings_request_block(SenderBytes& request, std::size_t block_size);

// One server-group (type 11) or start (type 12) request in `buffer`: the
// names back to back as Latin-1, each with its NUL; continuation word 1
// unless `last`. Its length, or 0 when the buffer is below 40 bytes or the
// names do not fit.
std::size_t build_server_group_request(std::span<std::uint8_t> buffer, std::uint16_t type, const QStringList& names,
                                       bool last);
// The length that request would have.
std::size_t server_group_request_length(const QStringList& names);

std::array<std::uint8_t, kSettingsRequestHeaderSize> make_refresh_request();
// True for a reply with error word 0 and the refresh request's sequence.
bool refresh_accepted(std::span<const std::uint8_t> reply);

// Differ in the number of groups, a group's name, or its server list.
bool server_groups_differ(const QList<KeldSrvGroup>& a, const QList<KeldSrvGroup>& b);

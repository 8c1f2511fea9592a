/*
 * Lays out the settings, server-group and refresh requests as bytes and checks the refresh reply.
 * The builders share write_header and put their payload right behind its 40 bytes. A settings
 * block that is too long is cut, while group names that do not fit are refused with 0. No state is
 * kept between calls.
 */
#include "console/settings/device_settings_requests.h"

#include "clientlib/keld_cursor.h"
#include "clientlib/keld_records.h"

#include <algorithm>

namespace {

// Type lands at 16, sequence at 18 and length at 20. Bytes 0 to 11 and 24 to 31 are not written,
// so the buffer must arrive zeroed and hold at least 40 bytes.
void write_header(std::span<std::uint8_t> request, std::uint16_t type, std::uint16_t sequence, std::uint32_t length,
                  std::uint32_t continuation, std::uint32_t word36) {
    KeldWriter w(request);
    w.seek(12).u32(kKeldMagic).u16(type).u16(sequence).u32(length);
    w.seek(32).u32(continuation).u32(word36);
}

}  // namespace

SenderBytes make_settings_request(std::uint16_t type, std::uint16_t sequence, std::uint32_t version,
                                  std::span<const std::uint8_t> block, std::size_t buffer_size) {
    SenderBytes request(static_cast<std::uint32_t>(buffer_size));
    // buffer_size must be at least 40, as the subtraction is unsigned. A 3000-byte block for a
    // 2764-byte buffer is cut to 2724, and the length word then says 2764.
    const std::size_t block_size = std::min(block.size(), buffer_size - kSettingsRequestHeaderSize);
    write_header(request.Units(), type, sequence, static_cast<std::uint32_t>(kSettingsRequestHeaderSize + block_size),
                 0, version);
    std::copy_n(block.begin(), block_size, request.Data() + kSettingsRequestHeaderSize);
    return request;
}

std::span<std::uint8_t> settings_request_block(SenderBytes& request, std::size_t block_size) {
    return request.Units().subspan(kSettingsRequestHeaderSize, block_size);
}

std::size_t server_group_request_length(const QStringList& names) {
    std::size_t length = kSettingsRequestHeaderSize;
    for (const QString& name : names) length += static_cast<std::size_t>(name.toLatin1().size()) + 1;
    return length;
}

std::size_t build_server_group_request(std::span<std::uint8_t> buffer, std::uint16_t type, const QStringList& names,
                                       bool last) {
    if (buffer.size() < kSettingsRequestHeaderSize) return 0;
    const std::size_t length = server_group_request_length(names);
    if (length > buffer.size()) return 0;
    // Callers reuse one buffer for several groups, so the earlier request is cleared first; this
    // also supplies the NULs between names.
    std::fill_n(buffer.begin(), length, std::uint8_t{0});
    write_header(buffer, type, kServerGroupSequence, static_cast<std::uint32_t>(length), last ? 0 : 1, 0);
    std::size_t at = kSettingsRequestHeaderSize;
    // With the names a and bc, a goes to 40 and bc to 42, and at ends on 45, which equals length.
    for (const QString& name : names) {
        const QByteArray latin1 = name.toLatin1();
        std::copy(latin1.begin(), latin1.end(), buffer.begin() + static_cast<std::ptrdiff_t>(at));
        at += static_cast<std::size_t>(latin1.size()) + 1;  // the NUL is already there
    }
    return length;
}

std::array<std::uint8_t, kSettingsRequestHeaderSize> make_refresh_request() {
    std::array<std::uint8_t, kSettingsRequestHeaderSize> request{};
    write_header(request, kKeldTypeRefreshServers, kRefreshServersSequence, kSettingsRequestHeaderSize, 0, 0);
    return request;
}

bool refresh_accepted(std::span<const std::uint8_t> reply) {
    if (reply.size() < kSettingsRequestHeaderSize) return false;
    KeldReader r(reply);
    return r.seek(18).u16() == kRefreshServersSequence && r.seek(32).u32() == 0;
}

// Position counts: the same groups in another order differ.
bool server_groups_differ(const QList<KeldSrvGroup>& a, const QList<KeldSrvGroup>& b) {
    if (a.size() != b.size()) return true;
    for (int i = 0; i < a.size(); ++i)
        if (a[i].groupName != b[i].groupName || a[i].serverNames != b[i].serverNames) return true;
    return false;
}

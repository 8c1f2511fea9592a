/*
 * Turns received datagrams into plain values, or into an empty result when they do not qualify.
 * Each reader first tests the size it needs, then walks a cursor over fixed offsets; a read
 * without a seek continues where the last one ended, so the order of the reads is part of the
 * layout. Typed replies have their header judged by keld_check_typed_reply, while the parsers of
 * bodies do not repeat that test, so a caller wanting both calls both.
 */
#include "clientlib/keld_replies.h"

#include <algorithm>

#include "clientlib/keld_cursor.h"

bool keld_is_discovery_reply(std::span<const std::uint8_t> datagram) {
    if (datagram.size() < kKeldInfoReplySize) return false;
    KeldReader r(datagram);
    const std::uint16_t mark = r.seek(8).u16();
    const std::uint32_t address = r.seek(28).u32();
    return mark == kKeldInfoReplyMark && address != 0;
}

std::optional<KeldInfoFields> keld_parse_info_reply(std::span<const std::uint8_t> datagram) {
    if (datagram.size() < kKeldInfoReplySize) return std::nullopt;
    KeldInfoFields info;
    std::copy_n(datagram.begin(), kKeldInfoReplySize, info.stored.begin());
    // Reads go through the stored copy, so no field can come from beyond the first 292 bytes of a
    // longer datagram.
    KeldReader r(info.stored);
    info.sequence = r.seek(10).u16();
    info.model_code = r.u32();
    info.build_number = r.seek(24).u32();
    info.current_address = r.u32();
    info.identity.word1 = r.seek(44).u32();
    info.identity.word2 = r.u32();
    info.serial_text = r.seek(112).text(32);
    info.state_text = r.text(32);
    const std::uint32_t marker1 = r.seek(180).u32();
    info.flags = r.seek(192).u32();
    info.head_number = r.u32();
    std::string name = r.seek(225).text(kKeldNameSize);
    // The second marker directly follows the name, so this u32 depends on the cursor standing
    // where the name read left it.
    if (marker1 == kKeldNameMarker && r.u32() == kKeldNameMarker) info.name = std::move(name);
    return info;
}

KeldReplyCheck keld_check_typed_reply(std::span<const std::uint8_t> datagram, std::uint16_t sequence,
                                      std::optional<std::size_t> exact_size) {
    if (datagram.size() < kKeldHeaderSize) return {KeldReplyStatus::kTooShort, 0};
    KeldReader r(datagram);
    const std::uint32_t magic = r.seek(12).u32();
    // Moves past the u16 at 16 so that the next read is the sequence at 18.
    r.u16();
    const std::uint16_t answered = r.u16();
    const std::uint32_t error_word = r.seek(32).u32();
    // The order decides which status wins. The error word is tested before the length, so a
    // 40-byte reply with error word 5, where a longer block was expected, reports kDeviceError
    // with 5 and not kWrongLength.
    if (magic != kKeldMagic) return {KeldReplyStatus::kNoMagic, error_word};
    if (answered != sequence) return {KeldReplyStatus::kWrongSequence, error_word};
    if (error_word != 0) return {KeldReplyStatus::kDeviceError, error_word};
    if (exact_size && datagram.size() != *exact_size) return {KeldReplyStatus::kWrongLength, 0};
    return {KeldReplyStatus::kAccepted, 0};
}

std::vector<std::string> keld_parse_string_list(std::span<const std::uint8_t> datagram) {
    KeldReader header(datagram);
    const std::size_t stated = header.seek(20).u32();
    const std::size_t end = std::min(stated, datagram.size());
    // Requiring a final NUL means the search below finds one in each pass and never steps beyond
    // the bound. With a stated length of 47 and 60 bytes received, bytes 40 to 46 holding "abc",
    // NUL, "de", NUL give two strings.
    if (!header.ok() || end <= kKeldHeaderSize || datagram[end - 1] != 0) return {};
    std::vector<std::string> strings;
    auto at = datagram.begin() + kKeldHeaderSize;
    const auto stop = datagram.begin() + static_cast<std::ptrdiff_t>(end);
    while (at < stop) {
        auto nul = std::find(at, stop, std::uint8_t{0});
        strings.emplace_back(at, nul);
        at = nul + 1;
    }
    return strings;
}

std::optional<KeldProfileFields> keld_parse_profile_reply(std::span<const std::uint8_t> datagram) {
    if (datagram.size() < kKeldProfileSize) return std::nullopt;
    KeldReader r(datagram);
    KeldProfileFields p;
    p.enabled = r.seek(40).u32() != 0;
    p.server_address = r.u32();
    p.connection_name = r.text(48);
    p.user_name = r.text(32);
    p.auto_logon = r.u8() == 1;
    p.domain = r.text(31);
    p.video_mode_index = r.u16();
    p.refresh_rate = r.u16();
    p.start_program = r.u32() == 1;
    p.program = r.seek(176).text(64);
    p.working_folder = r.text(64);
    if (datagram.size() >= kKeldProfileSize + 4) p.mode_code = r.seek(kKeldProfileSize).u32();
    if (datagram.size() >= kKeldProfileWithModesSize) {
        r.seek(kKeldProfileSize + 4);
        // An entry takes 8 bytes, so the 64 bytes from 344 in a 408-byte reply hold up to eight; a
        // zero mode code ends the list sooner.
        while (r.remaining() >= kKeldModeEntrySize) {
            KeldModeEntry entry{};
            entry.mode_code = r.u32();
            if (entry.mode_code == 0) break;
            auto rates = r.bytes(4);
            std::copy(rates.begin(), rates.end(), entry.refresh_rates);
            p.modes.push_back(entry);
        }
    }
    return p;
}

std::optional<KeldBootServer> keld_parse_boot_answer(std::span<const std::uint8_t> datagram) {
    if (datagram.size() != kKeldBootAnswerSize) return std::nullopt;
    KeldReader r(datagram);
    if (r.u32() != 0 || r.u32() != 0 || r.u32() != 0 || r.u32() != kKeldBootServerMagic) return std::nullopt;
    KeldBootServer server;
    // Skips the u32 at 16, which keld_build_boot_answer sets to 1.
    r.seek(20);
    for (std::size_t i = 0; i < kKeldBootNameUnits; ++i) {
        const std::uint16_t unit = r.u16();
        if (unit == 0) break;
        server.name.push_back(unit <= 0xFF ? static_cast<char>(unit) : '?');
    }
    // The seek is needed because a short name leaves the cursor inside the name field.
    server.server_address = r.seek(84).u32();
    return server;
}

bool keld_is_boot_query(std::span<const std::uint8_t> datagram) {
    // A query of 5 to 11 bytes has no u32 at 8 to test.
    return datagram.size() >= 12 && KeldReader(datagram).seek(8).u32() == kKeldBootQueryCode;
}

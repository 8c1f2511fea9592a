/*
 * Converts between the raw bytes of a settings block and the values of a settings form, for each
 * block kind that a SettingsBlockLayout can describe. A field's place is a fixed offset plus a
 * station's base or the layout's tail shift, so the same code serves blocks with one station or
 * several. Reading decodes into a fresh LoadedSettings; writing changes a block in place and
 * leaves some stored values alone when the form has no choice for them. Profile copying moves raw
 * bytes by parameter group, without decoding. No state is kept between calls.
 */
#include "console/settings_blocks/settings_block_fields.h"

#include "clientlib/keld_cursor.h"
#include "clientlib/qt/profile_text.h"

#include <QStringList>

#include <algorithm>

namespace {

// Connection record.
constexpr std::size_t kAutoconnect = 0;
// The target text fills bytes 4 to 131, and the three words after it end at 144, which is
// kConnectionRecordSize.
constexpr std::size_t kAutoconnectTarget = 4;
constexpr std::size_t kAutoDiscovered = 132;
constexpr std::size_t kManualAddress = 136;
constexpr std::size_t kGroupList = 140;

// Log-in fields, from a station's base.
constexpr std::size_t kUser = 0;
constexpr std::size_t kPassword = 128;
constexpr std::size_t kAutoLogin = 256;
constexpr std::size_t kVideoRow = 260;
constexpr std::size_t kRefreshRate = 264;
constexpr std::size_t kKiosk = 268;
// Bytes 272 to 275 of a station have no name here, so writing or copying its fields skips them.
constexpr std::size_t kDomain = 276;
constexpr std::size_t kProgram = 404;
constexpr std::size_t kFolder = 532;
constexpr std::size_t kWidth = 660;
constexpr std::size_t kHeight = 664;
constexpr std::size_t kDepth = 668;

// The tail, at its P610 offsets.
constexpr std::size_t kDeviceName = 1088;
constexpr std::size_t kSetupPassword = 1472;
constexpr std::size_t kPasswordRequired = 1600;
constexpr std::size_t kPasswordWord = 1604;
constexpr std::size_t kSleep = 1608;
constexpr std::size_t kAutoUpdate = 1628;
constexpr std::size_t kFtpLocation = 1632;
constexpr std::size_t kUpdateMethodWord = 1760;
constexpr std::size_t kAddressMode = 1892;
constexpr std::size_t kAddress = 1896;
constexpr std::size_t kNetmask = 1900;
constexpr std::size_t kGateway = 1904;
constexpr std::size_t kDns1 = 1908;
constexpr std::size_t kDns2 = 1912;

constexpr std::uint32_t kRefreshHz = 60;

// Any nonzero word reads as true, but write_flag stores just 0 or 1: a stored 2 becomes 1 once it
// is read and written back.
bool flag(std::span<const std::uint8_t> block, std::size_t at) { return read_settings_word(block, at) != 0; }
void write_flag(std::span<std::uint8_t> block, std::size_t at, bool on) { write_settings_word(block, at, on ? 1 : 0); }

struct ByteRange {
    std::size_t at;
    std::size_t width;
};

// Lists the bytes that belong to one parameter group in a block of this layout. Group 4 is the
// word at 1608 with a tail shift of 0, and at 3784 with a shift of 2176. Groups 3 and 5 repeat
// their fields for each station base. A group without block fields gives an empty list, so the
// caller needs no special case.
std::vector<ByteRange> group_ranges(const SettingsBlockLayout& layout, int group) {
    const std::size_t t = layout.tail_shift;
    std::vector<ByteRange> ranges;
    switch (group) {
    // All connection records form a single range, so they are copied together or, if either block
    // is too short, not at all.
    case 1: ranges.push_back({0, layout.connection_bytes}); break;
    case 3:
        for (std::size_t b : layout.station_bases)
            for (std::size_t at : {kVideoRow, kRefreshRate, kWidth, kHeight, kDepth}) ranges.push_back({b + at, 4});
        break;
    case 4: ranges.push_back({t + kSleep, 4}); break;
    case 5:
        for (std::size_t b : layout.station_bases) {
            for (std::size_t at : {kUser, kPassword, kDomain, kProgram, kFolder})
                ranges.push_back({b + at, kSettingsTextWidth});
            for (std::size_t at : {kAutoLogin, kKiosk}) ranges.push_back({b + at, 4});
        }
        break;
    case 6:
        // The word at kPasswordWord is not part of this group and stays as it is in the target.
        ranges.push_back({t + kPasswordRequired, 4});
        ranges.push_back({t + kSetupPassword, kSettingsTextWidth});
        break;
    case 7:
        ranges.push_back({t + kAutoUpdate, 4});
        ranges.push_back({t + kFtpLocation, kSettingsTextWidth});
        ranges.push_back({t + kUpdateMethodWord, 4});
        break;
    default: break;  // 2: the server groups travel in their own requests
    }
    return ranges;
}

std::uint32_t number_token(const QStringList& tokens, int index) {
    if (index >= tokens.size()) return 0;
    bool ok = false;
    const int value = tokens[index].toInt(&ok);
    return ok ? static_cast<std::uint32_t>(value) : 0;
}

}  // namespace

QString read_settings_text(std::span<const std::uint8_t> block, std::size_t at) {
    KeldReader reader(block);
    const std::string text = reader.seek(at).text(kSettingsTextWidth);
    if (!reader.ok()) return {};
    return QString::fromLatin1(text.data(), static_cast<int>(text.size()));
}

// The offset is compared with the size first, because block.size() - at would wrap to a huge
// number for a larger offset and pass the test. A field that does not fit is left alone, not
// written in part.
void write_settings_text(std::span<std::uint8_t> block, std::size_t at, const QString& text) {
    // In place: the texts include passwords.
    if (at > block.size() || block.size() - at < kSettingsTextWidth) return;
    qstring_to_field(text, reinterpret_cast<char*>(block.data() + at), kSettingsTextWidth);
}

std::uint32_t read_settings_word(std::span<const std::uint8_t> block, std::size_t at) {
    return KeldReader(block).seek(at).u32();
}

void write_settings_word(std::span<std::uint8_t> block, std::size_t at, std::uint32_t word) {
    KeldWriter(block).seek(at).u32(word);
}

VideoModeWords parse_video_mode_text(const QString& text) {
    // "1024 x 768 x 32 bit color" splits into 1024, x, 768, x, 32, bit, color, so tokens 0, 2 and
    // 4 give the three numbers. The parts must be parted by single blanks: a double one yields an
    // empty token and shifts those after it.
    const QStringList tokens = text.trimmed().split(' ');
    return {number_token(tokens, 0), number_token(tokens, 2), number_token(tokens, 4)};
}

std::uint32_t port_of_text(const QString& text) {
    bool ok = false;
    // A negative number fails here as well, so "-1" gives 0.
    const uint port = text.toUInt(&ok);
    return ok ? port : 0;
}

LoadedSettings read_settings(std::span<const std::uint8_t> block, const SettingsBlockLayout& layout) {
    LoadedSettings s;
    // The values are matched to the members by position, here and for the stations below.
    // Reordering ConnectionChoice or StationLogin would swap fields of the same type without a
    // compile error.
    s.connection = {flag(block, kAutoconnect), read_settings_text(block, kAutoconnectTarget),
                    flag(block, kAutoDiscovered), flag(block, kManualAddress), flag(block, kGroupList)};
    for (std::size_t b : layout.station_bases) {
        s.stations.push_back({read_settings_text(block, b + kUser), read_settings_text(block, b + kPassword),
                              flag(block, b + kAutoLogin), flag(block, b + kKiosk),
                              read_settings_text(block, b + kDomain), read_settings_text(block, b + kProgram),
                              read_settings_text(block, b + kFolder)});
    }
    const std::size_t t = layout.tail_shift;
    s.sleep_minutes = read_settings_word(block, t + kSleep);
    s.password_required = flag(block, t + kPasswordRequired);
    s.setup_password = read_settings_text(block, t + kSetupPassword);
    s.password_word = read_settings_word(block, t + kPasswordWord);
    s.auto_update = read_settings_word(block, t + kAutoUpdate) == 1;
    // The location and its log-in are stored as one text and split here; write_settings joins them
    // again with build_ftp_url.
    const QString ftp = read_settings_text(block, t + kFtpLocation);
    s.ftp_url = ftp_url_host(ftp);
    s.ftp_user = ftp_url_username(ftp);
    s.ftp_password = ftp_url_password(ftp);
    s.update_method = read_settings_word(block, t + kUpdateMethodWord);
    // The block's own address, gateway and address mode are not loaded; the Z610 dialog shows
    // those from the device's information reply.
    s.netmask = read_settings_word(block, t + kNetmask);
    s.dns1 = read_settings_word(block, t + kDns1);
    s.dns2 = read_settings_word(block, t + kDns2);
    return s;
}

// Overwrites the form's fields in a block that already holds the stored settings. The block must
// be filled beforehand, since several fields below are written only under a condition and
// otherwise keep their old bytes.
void write_settings(std::span<std::uint8_t> block, const SettingsBlockLayout& layout, const SettingsForm& form,
                    bool rate_always) {
    const ConnectionChoice& c = form.connection;
    write_flag(block, kAutoconnect, c.autoconnect);
    // With automatic connection off, the stored target stays and is there again when the option is
    // turned back on.
    if (c.autoconnect) write_settings_text(block, kAutoconnectTarget, c.autoconnect_target);
    write_flag(block, kAutoDiscovered, c.auto_discovered);
    write_flag(block, kManualAddress, c.manual_address);
    write_flag(block, kGroupList, c.group_list);
    // Every further connection record repeats the first.
    for (std::size_t at = kConnectionRecordSize; at + kConnectionRecordSize <= layout.connection_bytes;
         at += kConnectionRecordSize) {
        // The first record must be complete before it is copied. With 432 connection bytes the
        // copies go to 144 and 288; with 144 the loop does not run. As the offset is at least 144,
        // this test covers the source bytes too.
        if (at + kConnectionRecordSize <= block.size())
            std::copy_n(block.begin(), kConnectionRecordSize, block.begin() + static_cast<std::ptrdiff_t>(at));
    }

    // Stations beyond the shorter of the two lists keep their stored log-in fields.
    const std::size_t stations = std::min(layout.station_bases.size(), form.stations.size());
    for (std::size_t s = 0; s < stations; ++s) {
        const std::size_t b = layout.station_bases[s];
        const StationLogin& login = form.stations[s];
        write_settings_text(block, b + kUser, login.user.trimmed());
        // Passwords are written untrimmed, unlike the user name, because blanks at either end can
        // belong to them.
        write_settings_text(block, b + kPassword, login.password);
        write_flag(block, b + kAutoLogin, login.auto_login);
    }
    // Goes over all stations of the layout, even those without a log-in in the form, because the
    // form has a single video choice for the whole block. With no row or a negative one the stored
    // row stays, and the refresh word is set only if rate_always asks for it.
    for (std::size_t b : layout.station_bases) {
        if (form.video_row && *form.video_row >= 0) {
            write_settings_word(block, b + kVideoRow, static_cast<std::uint32_t>(*form.video_row));
            write_settings_word(block, b + kRefreshRate, kRefreshHz);
        } else if (rate_always) {
            write_settings_word(block, b + kRefreshRate, kRefreshHz);
        }
    }
    for (std::size_t s = 0; s < stations; ++s) {
        const std::size_t b = layout.station_bases[s];
        const StationLogin& login = form.stations[s];
        write_flag(block, b + kKiosk, login.kiosk);
        write_settings_text(block, b + kDomain, login.domain.trimmed());
        write_settings_text(block, b + kProgram, login.program.trimmed());
        write_settings_text(block, b + kFolder, login.folder.trimmed());
    }
    // Without a text the three stored words stay. With a text they are all replaced, and a part
    // that is not a number is stored as 0.
    if (form.video_text) {
        const VideoModeWords mode = parse_video_mode_text(*form.video_text);
        for (std::size_t b : layout.station_bases) {
            write_settings_word(block, b + kWidth, mode.width);
            write_settings_word(block, b + kHeight, mode.height);
            write_settings_word(block, b + kDepth, mode.depth);
        }
    }

    const std::size_t t = layout.tail_shift;
    write_settings_text(block, t + kDeviceName, form.device_name.trimmed());
    write_flag(block, t + kPasswordRequired, form.password_required);
    // When no password is required, only the flag changes and the old password text remains in the
    // block.
    if (form.password_required) write_settings_text(block, t + kSetupPassword, form.setup_password);
    // Unlike the video row, a missing choice is written, as 0.
    write_settings_word(block, t + kSleep, static_cast<std::uint32_t>(form.sleep_minutes.value_or(0)));
    write_flag(block, t + kAutoUpdate, form.auto_update);
    write_settings_text(block, t + kFtpLocation,
                        build_ftp_url(form.ftp_url.trimmed(), form.ftp_user.trimmed(), form.ftp_password));
    // With kKeep neither branch runs, so a stored word other than 4 or 16 survives.
    if (form.update_method == UpdateMethod::kSubNet)
        write_settings_word(block, t + kUpdateMethodWord, kUpdateMethodSubNet);
    else if (form.update_method == UpdateMethod::kFtpDir)
        write_settings_word(block, t + kUpdateMethodWord, kUpdateMethodFtpDir);
}

// write_settings leaves these six words alone, so a caller that changes the network settings has
// to call this as well. The address words are stored in the order they are given, without
// conversion.
void write_network_words(std::span<std::uint8_t> block, const SettingsBlockLayout& layout, const NetworkWords& words) {
    const std::size_t t = layout.tail_shift;
    write_flag(block, t + kAddressMode, words.dhcp);
    write_settings_word(block, t + kAddress, words.address);
    write_settings_word(block, t + kNetmask, words.netmask);
    write_settings_word(block, t + kGateway, words.gateway);
    write_settings_word(block, t + kDns1, words.dns1);
    write_settings_word(block, t + kDns2, words.dns2);
}

// Copies range by range at the same offset in both blocks, so both must follow the given layout. A
// group named twice just copies the same bytes again.
void copy_field_groups(std::span<std::uint8_t> to, std::span<const std::uint8_t> from,
                       const SettingsBlockLayout& layout, const QList<int>& groups) {
    for (int group : groups) {
        for (const ByteRange& r : group_ranges(layout, group)) {
            // A range that ends past either block is skipped whole, while the other ranges of its
            // group are still copied. In a block of 1700 bytes with no tail shift, group 7 would
            // copy the word at 1628 but not the text from 1632 to 1759.
            if (r.at + r.width > to.size() || r.at + r.width > from.size()) continue;
            std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(r.at), r.width,
                        to.begin() + static_cast<std::ptrdiff_t>(r.at));
        }
    }
}

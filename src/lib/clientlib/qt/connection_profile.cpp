/*
 * Keeps one connection profile of a device: it is decoded from the device's reply or set to
 * defaults, changed by video mode and rate index, encoded into a set request, and written to or
 * read from the XML store. has_mode_list decides which fields describe the video mode: the
 * device's own list with mode_code, list_mode and rate_position, or the built-in table with
 * builtin_mode. A decoded reply sets mode_code and rate but no list positions; video_mode_texts
 * and RateTexts find those while they build their texts, so they have to run before the index
 * getters are asked.
 */
#include "clientlib/qt/connection_profile.h"

#include "clientlib/keld_cursor.h"
#include "clientlib/qt/device_record.h"
#include "clientlib/qt/profile_text.h"
#include "clientlib/qt/stored_field_cipher.h"
#include "sys/log.h"
#include "sys/wiped_buffer.h"

#include <QCoreApplication>

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

namespace {

constexpr int kRatePositions = 4;
// Rates up to this are positions, not Hz.
constexpr int kHighestRatePosition = 16;
// What rate position 1 means without a mode list; position 0 is kDefaultRefreshRate.
constexpr int kSecondBuiltinRate = 75;

// The helpers outside the class use this too, so the translation context is named here; the
// translations are found under exactly this name.
QString tr_text(const char* text) { return QCoreApplication::translate("KeldProfile", text); }

QString hz_text(int hz) { return QString::asprintf("%dHz", hz); }

// Null for a negative or too large index, which callers take as "no such mode".
const BuiltinVideoMode* builtin_mode_at(int i) {
    const auto& modes = builtin_video_modes();
    if (i < 0 || static_cast<std::size_t>(i) >= modes.size()) return nullptr;
    return &modes[static_cast<std::size_t>(i)];
}

// Per process, from 0, one per request built.
std::atomic<std::uint16_t> next_set_profile_sequence{0};

// Filler after the password's NUL; it carries no secret, so a failing
// source leaves zeros rather than failing the save.
void fill_random(std::uint8_t* bytes, std::size_t size) {
    // getrandom may deliver fewer bytes than asked for, so the rest is requested again.
    while (size > 0) {
        const ssize_t got = getrandom(bytes, size, 0);
        if (got <= 0) return;
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
}

}  // namespace

KeldProfile::KeldProfile() = default;

void KeldProfile::SetDefaults(int slot) {
    *this = KeldProfile();
    index = slot;
    auto_detect = slot == 0;
    enabled = slot == 0;
    server_address = slot == 0 ? 0xFFFFFFFF : 0;
    desktop = 1;
    Name = slot == 0 ? tr_text("Autodetection") : tr_text("TS Connection#%1").arg(slot);
}

// list_mode, rate_position and mode_list do not count as differences: a choice made from the list
// shows in mode_code and rate, and the positions may move merely because texts were built.
bool KeldProfile::operator!=(const KeldProfile& o) const {
    return !(auto_detect == o.auto_detect && desktop == o.desktop && enabled == o.enabled && autologon == o.autologon &&
             Folder == o.Folder && index == o.index && server_address == o.server_address && Name == o.Name &&
             Program == o.Program && password == o.password && rate == o.rate && UserName == o.UserName &&
             builtin_mode == o.builtin_mode && Domain == o.Domain && has_mode_list == o.has_mode_list &&
             mode_code == o.mode_code);
}

int KeldProfile::GetVideoModeIndex() const { return has_mode_list ? list_mode : builtin_mode; }

std::uint32_t KeldProfile::SelectableModeCode(int i) const {
    const auto modes = selectable_modes(std::span(mode_list).first(kSelectableModeEntries));
    // An index without a mode gives the fallback code, so callers always have a code to store.
    if (i < 0 || static_cast<std::size_t>(i) >= modes.size()) return kFallbackModeCode;
    return modes[static_cast<std::size_t>(i)];
}

// Compares with modes_match, not by equality; the first matching entry wins, and null means the
// list has none.
const KeldModeEntry* KeldProfile::EntryFor(std::uint32_t code) const {
    for (const KeldModeEntry& entry : mode_list) {
        if (modes_match(entry.mode_code, code)) return &entry;
    }
    return nullptr;
}

// With a mode list, i is stored even when out of range, together with the fallback code. Without
// one, a bad index changes nothing. The rate is left alone in both cases; SetVideoModeRate sets
// it.
void KeldProfile::SetVideoModeIndex(int i) {
    if (has_mode_list) {
        mode_code = SelectableModeCode(i);
        list_mode = i;
    } else if (builtin_mode_at(i)) {
        builtin_mode = i;
    }
}

void KeldProfile::SetVideoModeRate(int i, int r) {
    if (has_mode_list) {
        mode_code = SelectableModeCode(i);
        const KeldModeEntry* entry = EntryFor(mode_code);
        // A bad rate position, or a code without an entry, keeps the old rate, although mode_code
        // has already changed.
        if (entry && r >= 0 && r < kRatePositions) {
            rate_position = r;
            rate = entry->refresh_rates[r];
        }
        return;
    }
    // Position 0 keeps the rate: the first rate of every built-in mode is
    // the default one anyway.
    const BuiltinVideoMode* mode = builtin_mode_at(i);
    if (mode && r >= 1 && static_cast<std::size_t>(r) < mode->rates.size()) rate = mode->rates[r];
}

int KeldProfile::GetVideoModeRateIndex(int i) const {
    // With a list, i is not used: the answer is the position last set by SetVideoModeRate or found
    // by RateTexts.
    if (has_mode_list) return rate_position;
    const BuiltinVideoMode* mode = builtin_mode_at(i);
    if (!mode) return -1;
    const auto found = std::find(mode->rates.begin(), mode->rates.end(), rate);
    return found == mode->rates.end() ? -1 : static_cast<int>(found - mode->rates.begin());
}

// rate holds either Hz or a small position, told apart by size. A rate of 60 is returned as it is.
// A rate of 1 means 75 Hz without a mode list, and the second rate of the current mode's entry
// with one. Negative values count as 0, and positions that lead nowhere, such as 9, give the
// default rate.
int KeldProfile::RateHz() const {
    const int r = std::max(rate, 0);
    if (r > kHighestRatePosition) return r;
    if (has_mode_list && r < kRatePositions) {
        const KeldModeEntry* entry = EntryFor(mode_code);
        if (entry) return entry->refresh_rates[r];
    } else if (!has_mode_list && r <= 1) {
        return r == 0 ? kDefaultRefreshRate : kSecondBuiltinRate;
    }
    return kDefaultRefreshRate;
}

// Not const: while listing the rates it also sets rate_position to the slot whose Hz equals the
// current rate. Without a match the position stays.
QStringList KeldProfile::RateTexts(int i) {
    QStringList texts;
    if (has_mode_list) {
        const auto modes = selectable_modes(mode_list);
        if (i < 0 || static_cast<std::size_t>(i) >= modes.size()) return texts;
        const KeldModeEntry* entry = EntryFor(modes[static_cast<std::size_t>(i)]);
        if (!entry) return texts;
        for (int r = 0; r < kRatePositions; ++r) {
            const int hz = entry->refresh_rates[r];
            // A slot of 0 holds no rate and gets no text.
            if (hz == 0) continue;
            texts << hz_text(hz);
            if (hz == rate) rate_position = r;
        }
        return texts;
    }
    if (const BuiltinVideoMode* mode = builtin_mode_at(i)) {
        for (const int hz : mode->rates) texts << hz_text(hz);
    }
    return texts;
}

QString KeldProfile::Summary() const {
    if (has_mode_list) return video_mode_text(mode_code) + ", " + hz_text(RateHz());
    const BuiltinVideoMode* mode = builtin_mode_at(builtin_mode);
    if (!mode) return {};
    QString text = video_mode_text(mode->width, mode->height, mode->depth);
    // A rate that the built-in mode does not have is left out of the text rather than shown
    // wrongly.
    if (GetVideoModeRateIndex(builtin_mode) >= 0) text += ' ' + hz_text(rate);
    return text;
}

// False means an unknown column and leaves text unchanged.
bool KeldProfile::ColumnText(int column_id, QString& text) const {
    switch (column_id) {
    case 0x10000010: text = Name; return true;
    case 0x10000020: text = enabled ? tr_text("Enabled") : tr_text("Disabled"); return true;
    case 0x10000030: text = auto_detect ? tr_text("Auto-Detect") : format_ipv4(server_address); return true;
    // These columns are known but empty for a profile, so they return true, unlike an unknown id.
    case 0x10000040:
    case 0x10000070:
    case 0x100000C0: text.clear(); return true;
    case 0x10000050: text = UserName; return true;
    case 0x10000060: text = autologon ? tr_text("Enabled") : tr_text("Disabled"); return true;
    case 0x10000080: text = desktop ? tr_text("Desktop") : tr_text("Program"); return true;
    case 0x10000090: text = Program; return true;
    case 0x100000A0: text = Folder; return true;
    case 0x100000B0: text = Summary(); return true;
    default: return false;
    }
}

// Refuses a reply shorter than the fixed part. The reader moves on with each read, so after a seek
// the order of the reads is the wire order: index at 36, enabled at 40, server address at 44. The
// password is not taken from the reply and stays empty.
std::optional<KeldProfile> KeldProfile::FromReply(std::span<const std::uint8_t> reply) {
    if (reply.size() < kKeldProfileSize) return std::nullopt;
    const auto field = [&](std::size_t offset, std::size_t width) {
        return device_field_text(reply.data() + offset, width);
    };
    KeldReader r(reply);
    KeldProfile p;
    p.index = static_cast<std::int32_t>(r.seek(36).u32());
    // Not a field of the reply: slot 0 is the auto-detect profile, as in SetDefaults.
    p.auto_detect = p.index == 0;
    p.enabled = r.u32() != 0;
    p.server_address = r.u32();
    p.Name = field(48, 48);
    p.UserName = field(96, 32);
    // One byte between the user name (96 to 127) and the domain, which is why the domain is 31
    // wide: 129 + 31 = 160, where the built-in mode starts. Values other than 1 count as off.
    p.autologon = reply[128] == 1 ? 1 : 0;
    p.Domain = field(129, 31);
    p.builtin_mode = r.seek(160).u16();
    p.rate = r.u16();
    // The wire value has the opposite sense: nonzero means a start program. BuildSetRequest turns
    // it back.
    p.desktop = r.u32() == 0 ? 1 : 0;
    p.Program = field(176, 64);
    p.Folder = field(240, 64);
    if (reply.size() >= kKeldProfileWithModesSize) {
        p.has_mode_list = true;
        p.mode_code = r.seek(kKeldProfileSize).u32();
        // The reply's length tells how many entries it carries: 504 bytes or more give 20, 440 to
        // 503 give 12, and less gives 8. Entries beyond that keep their initial values.
        const std::size_t entries = reply.size() >= 504 ? 20 : reply.size() >= 440 ? 12 : 8;
        for (std::size_t i = 0; i < entries; ++i) {
            p.mode_list[i].mode_code = r.u32();
            const auto rates = r.bytes(sizeof p.mode_list[i].refresh_rates);
            std::copy(rates.begin(), rates.end(), p.mode_list[i].refresh_rates);
        }
        // Turns a position into Hz. RateHz looks in the mode list under mode_code, so this has to
        // follow the loop.
        p.rate = p.RateHz();
    }
    return p;
}

// Each call takes a new sequence number, which wraps from 65535 to 0, so building the same profile
// twice gives different requests. Field widths must equal those FromReply reads.
KeldDatagram KeldProfile::BuildSetRequest(KeldIdentityWords identity) const {
    KeldProfileFields fields;
    fields.enabled = enabled;
    fields.server_address = server_address;
    fields.connection_name = field_text(Name, 48);
    fields.user_name = field_text(UserName, 32);
    fields.auto_logon = autologon != 0;
    fields.domain = field_text(Domain, 31);
    fields.video_mode_index = static_cast<std::uint16_t>(builtin_mode);
    // With a mode list the device gets Hz; without one, rate goes out as it is held, position or
    // Hz.
    fields.refresh_rate = static_cast<std::uint16_t>(has_mode_list ? RateHz() : rate);
    fields.start_program = desktop == 0;
    fields.program = field_text(Program, 64);
    fields.working_folder = field_text(Folder, 64);
    if (has_mode_list) fields.mode_code = mode_code;
    // Every text is cut to fit its field, so the builder cannot refuse.
    return keld_build_set_profile(next_set_profile_sequence.fetch_add(1), identity, static_cast<std::uint32_t>(index),
                                  fields)
        .value();
}

bool KeldProfile::BuildSetRequest(const KeldDev& device, KeldDatagram& request) const {
    request = BuildSetRequest(device.GetIdentity());
    return true;
}

// The block is the Latin-1 password, its NUL and random filler, encrypted in place: a password of
// 8 characters takes bytes 0 to 7, the NUL byte 8, the filler the rest. An empty password, or one
// that leaves no room for the NUL, writes no "ReserveId" at all.
void KeldProfile::WritePassword(IXmlWrite& store) const {
    QByteArray plain = password.toLatin1();
    const std::size_t length = static_cast<std::size_t>(plain.size());
    std::array<std::uint8_t, kStoredPasswordBlockSize> block{};
    if (length >= 1 && length < kStoredPasswordBlockSize) {
        std::memcpy(block.data(), plain.constData(), length);
        // Starts one past the password's end, so the zero already in the block stays as the NUL
        // that ReadPassword looks for.
        fill_random(block.data() + length + 1, block.size() - length - 1);
        if (aes_encrypt_blob(block.data(), block.data(), block.size())) {
            store.WriteBuffer("ReserveId", block.data(), block.size());
        } else {
            HV_LOG(LOG_LEVEL_ERROR, "Profile password not stored: no stored-field key");
        }
    }
    wipe_bytes(block.data(), block.size());
    wipe_bytes(plain.data(), plain.size());
}

// A value that is missing, longer than the block or not decryptable leaves the password as it was.
void KeldProfile::ReadPassword(IXmlRead& store) {
    QByteArray stored;
    store.ReadBytes("ReserveId", stored);
    const std::size_t length = static_cast<std::size_t>(stored.size());
    std::array<std::uint8_t, kStoredPasswordBlockSize> block{};
    if (length >= 1 && length <= kStoredPasswordBlockSize) {
        std::memcpy(block.data(), stored.constData(), length);
        if (aes_decrypt_blob(block.data(), block.data(), length)) {
            // Stops at the first NUL, which drops the random filler; without a NUL the whole
            // decrypted length is the password.
            const auto end = std::find(block.begin(), block.begin() + length, std::uint8_t{0});
            password =
                QString::fromLatin1(reinterpret_cast<const char*>(block.data()), static_cast<int>(end - block.begin()));
        }
    }
    wipe_bytes(block.data(), block.size());
    wipe_bytes(stored.data(), stored.size());
}

// Twelve 32-bit words in a fixed order that is part of the file format. DecodeData reads them by
// position, so both must change together, and stored files would be misread after a reordering.
// Negative numbers survive the unsigned words, as the decoder casts them back.
KeldProfile::DataBytes KeldProfile::EncodeData() const {
    DataBytes data{};
    KeldWriter w(data);
    for (const std::uint32_t word :
         {static_cast<std::uint32_t>(index), static_cast<std::uint32_t>(list_mode),
          static_cast<std::uint32_t>(rate_position), static_cast<std::uint32_t>(rate), server_address, mode_code,
          static_cast<std::uint32_t>(builtin_mode), std::uint32_t{enabled}, std::uint32_t{auto_detect},
          static_cast<std::uint32_t>(autologon), static_cast<std::uint32_t>(desktop), std::uint32_t{has_mode_list}}) {
        w.u32(word);
    }
    return data;
}

void KeldProfile::DecodeData(const DataBytes& data) {
    KeldReader d(data);
    index = static_cast<std::int32_t>(d.u32());
    list_mode = static_cast<std::int32_t>(d.u32());
    rate_position = static_cast<std::int32_t>(d.u32());
    rate = static_cast<std::int32_t>(d.u32());
    server_address = d.u32();
    mode_code = d.u32();
    builtin_mode = static_cast<std::int32_t>(d.u32());
    enabled = d.u32() != 0;
    auto_detect = d.u32() != 0;
    autologon = static_cast<std::int32_t>(d.u32());
    desktop = static_cast<std::int32_t>(d.u32());
    has_mode_list = d.u32() != 0;
}

// Writes every entry, used or not, each as its code followed by its rate bytes, so an entry's
// place in the bytes depends only on its index.
KeldProfile::ModeListBytes KeldProfile::EncodeModeList() const {
    ModeListBytes bytes{};
    KeldWriter w(bytes);
    for (const KeldModeEntry& entry : mode_list) w.u32(entry.mode_code).bytes(entry.refresh_rates);
    return bytes;
}

void KeldProfile::DecodeModeList(const ModeListBytes& bytes) {
    KeldReader r(bytes);
    for (KeldModeEntry& entry : mode_list) {
        entry.mode_code = r.u32();
        const auto rates = r.bytes(sizeof entry.refresh_rates);
        std::copy(rates.begin(), rates.end(), entry.refresh_rates);
    }
}

void KeldProfile::Write(IXmlWrite& store) const {
    store.WriteText("UserName", UserName);
    store.WriteText("Name", Name);
    store.WriteText("Program", Program);
    store.WriteText("Folder", Folder);
    WritePassword(store);
    store.WriteText("Domain", Domain);
    const DataBytes data = EncodeData();
    store.WriteBuffer("Data", data.data(), data.size());
    const ModeListBytes modes = EncodeModeList();
    store.WriteBuffer("VideoModes", modes.data(), modes.size());
}

// The names must equal those in Write. The blocks start from the current values, so that
// DecodeData and DecodeModeList can assign every field without losing any the store did not
// supply.
void KeldProfile::Read(IXmlRead& store) {
    UserName = store.ReadText("UserName");
    Name = store.ReadText("Name");
    Program = store.ReadText("Program");
    Folder = store.ReadText("Folder");
    ReadPassword(store);
    Domain = store.ReadText("Domain");
    // A missing or short value leaves what it does not reach as it was.
    DataBytes data = EncodeData();
    store.ReadBuffer("Data", data.data(), data.size());
    DecodeData(data);
    ModeListBytes modes = EncodeModeList();
    store.ReadBuffer("VideoModes", modes.data(), modes.size());
    DecodeModeList(modes);
}

// Each text's row is the index that SetVideoModeIndex takes. With a mode list this also changes
// the profile: list_mode moves to the row of the current mode_code, or stays when no row has it.
// The built-in table needs no such step, since builtin_mode is itself the row.
QStringList video_mode_texts(KeldProfile& profile) {
    QStringList texts;
    if (!profile.has_mode_list) {
        for (const BuiltinVideoMode& mode : builtin_video_modes()) {
            texts << video_mode_text(mode.width, mode.height, mode.depth);
        }
        return texts;
    }
    const auto modes = selectable_modes(profile.mode_list);
    bool found = false;
    for (std::size_t i = 0; i < modes.size(); ++i) {
        texts << video_mode_text(modes[i]);
        // The first equal code wins: with the code in rows 1 and 3, list_mode becomes 1.
        if (modes[i] == profile.mode_code && !found) {
            profile.list_mode = static_cast<int>(i);
            found = true;
        }
    }
    return texts;
}

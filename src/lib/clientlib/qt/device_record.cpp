/*
 * Keeps a device's raw information bytes together with the values derived from them. SetInfo
 * stores the bytes and ParseInfoWith fills identity, texts, serial number, key and server name
 * from them. The setters for name, password and network settings write into the same bytes, so
 * GetInfo hands out the edited state. The recursive lock lets one accessor call another while
 * holding it. A new record counts one reference, and the last Release deletes it.
 */
#include "clientlib/qt/device_record.h"

#include "byteorder/little_endian.h"
#include "clientlib/keld_replies.h"
#include "clientlib/qt/keld_mask_seeds.h"
#include "clientlib/qt/profile_text.h"
#include "sys/wiped_buffer.h"

#include <algorithm>
#include <cstring>

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Byte offsets into info_. The 16-byte password field covers 92 to 107, directly between the
// protection word at 88 and the option word at 108, so a longer write would overwrite the option.
constexpr std::size_t kSetupPasswordAt = 92;
constexpr std::size_t kProtectionAt = 88;
constexpr std::size_t kOptionAt = 108;
constexpr std::size_t kAddressModeAt = 40;
constexpr std::size_t kStaticAddressAt = 32;
constexpr std::size_t kGatewayAt = 36;
constexpr std::size_t kAutoProfileAt = 176;
constexpr std::uint32_t kAutoConnectBuild = 6600;
// Ten digits suffice for any 32-bit number and cannot overflow the 64-bit sum.
constexpr int kMaxSerialDigits = 10;

std::optional<std::uint32_t> leading_number(const QString& word) {
    std::uint64_t value = 0;
    int digits = 0;
    // isDigit also accepts digits of other scripts, for which subtracting '0' would give a wrong
    // value; the test against 0x80 keeps to ASCII.
    while (digits < word.size() && digits < kMaxSerialDigits && word[digits].isDigit() &&
           word[digits].unicode() < 0x80) {
        value = value * 10 + static_cast<std::uint64_t>(word[digits].unicode() - '0');
        ++digits;
    }
    // 4294967295 passes and 4294967296 gives none. A word without leading digits gives 0, not
    // none.
    if (value > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

bool starts_with_digit(const QString& text) {
    return !text.isEmpty() && text[0].unicode() >= '0' && text[0].unicode() <= '9';
}

}  // namespace

// For example "4711-2" gives 4711 and "KD 00421" gives 421, while the single word "KD" gives none.
std::optional<std::uint32_t> serial_number_of_text(const QString& text) {
    if (starts_with_digit(text)) return leading_number(text);
    const QStringList words = text.split(' ', Qt::SkipEmptyParts);
    if (words.size() < 2) return std::nullopt;
    return leading_number(words[1]);
}

KeldDev::KeldDev() = default;

KeldDev::KeldDev(const KeldInfoReply& info, IBootServerNames* locator)
    : KeldDev(std::span<const std::uint8_t, kKeldInfoReplySize>(reinterpret_cast<const std::uint8_t*>(&info),
                                                                kKeldInfoReplySize),
              locator) {}

KeldDev::KeldDev(std::span<const std::uint8_t, kKeldInfoReplySize> info, IBootServerNames* locator) {
    // Set before SetInfo, because the parse asks the locator for the name of the bound server.
    locator_ = locator;
    SetInfo(info);
}

// The information holds the setup password, possibly deciphered, so it is overwritten along with
// the key.
KeldDev::~KeldDev() {
    wipe_bytes(info_.data(), info_.size());
    wipe_bytes(device_key_.data(), device_key_.size());
}

void KeldDev::AddRef() {
    Lock lock(lock_);
    ++ref_count_;
}

void KeldDev::Release() {
    bool last = false;
    {
        Lock lock(lock_);
        last = --ref_count_ == 0;
    }
    // Deleted outside the block above: the mutex is a member, and the guard must unlock it before
    // it is destroyed. The caller must not use the record after its own Release.
    if (last) delete this;
}

void KeldDev::Clear() {
    Lock lock(lock_);
    // Resets the count to a single reference, so the caller has to be the sole holder. The shown
    // texts, profiles, server names and live flag are not reset here.
    ref_count_ = 1;
    identity_ = {};
    serial_number_ = 0;
    station_id_ = 0;
    origin_ = {};
    p610_block_.fill(0);
    p610_form_ = 0;
    z610_block_.fill(0);
    wipe_bytes(device_key_.data(), device_key_.size());
    wipe_bytes(info_.data(), info_.size());
    locator_ = nullptr;
    server_groups_known_ = false;
}

void KeldDev::SetInfo(const KeldInfoReply& info) {
    SetInfo(std::span<const std::uint8_t, kKeldInfoReplySize>(reinterpret_cast<const std::uint8_t*>(&info),
                                                              kKeldInfoReplySize));
}

void KeldDev::SetInfo(std::span<const std::uint8_t, kKeldInfoReplySize> info) {
    Lock lock(lock_);
    std::copy(info.begin(), info.end(), info_.begin());
    live_ = true;
    // A reply straight from the device may carry an enciphered password, so this parse deciphers
    // it.
    ParseInfoWith(true);
}

// Expects the password in info_ still as the device sent it, since deciphering rewrites that field
// in place.
void KeldDev::ParseInfo() { ParseInfoWith(true); }

// Takes no lock itself, so the caller holds it; four bytes from `offset` must lie within the
// information.
std::uint32_t KeldDev::InfoWord(std::size_t offset) const { return byteorder::load_le32(info_.data() + offset); }

void KeldDev::ParseInfoWith(bool decipher_password) {
    Lock lock(lock_);
    // Never fails: the information has its full size.
    const KeldInfoFields info = *keld_parse_info_reply(info_);
    identity_ = info.identity;
    const std::uint8_t* mac = info_.data() + offsetof(KeldInfoReply, mac);
    mac_text_ = QString::asprintf("%02X%02X%02X%02X%02X%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    address_text_ = format_ipv4(info.current_address);
    state_text_ = QString::fromLatin1(info.state_text.c_str()).trimmed();

    const QString serial_text = QString::fromLatin1(info.serial_text.c_str());
    if (!serial_text.isEmpty()) {
        // An empty or unusable serial text leaves the number from an earlier parse standing.
        if (const auto serial = serial_number_of_text(serial_text)) serial_number_ = *serial;
    }
    if (info.build_number > kAutoConnectBuild) {
        const std::uint32_t auto_connect = InfoWord(kAutoProfileAt);
        // Positions 0 to 2 are taken over; with any other value the earlier choice stays. Build
        // 6600 itself does not reach this, as the test is strictly greater.
        if (auto_connect <= 2) profiles_.SetAutoConnect(static_cast<int>(auto_connect));
    }
    if (info.name) name_ = QString::fromLatin1(info.name->c_str()).trimmed();
    // Information without a name keeps the earlier one. Model code and MAC stand in when the
    // result is empty, which includes a name of blanks, as in "7 0A1B2C3D4E5F" for model code 7.
    if (name_.isEmpty()) name_ = QStringLiteral("%1 %2").arg(info.model_code).arg(mac_text_);

    // The key has to be in place before the password is deciphered below. Without mask seeds the
    // former key stays.
    if (const auto seeds = keld_mask_seeds()) device_key_ = keld_device_key(info_, *seeds);
    const bool enciphering_model = info.model_code == kKeldModelP610 || info.model_code == kKeldModelZ610;
    // Without seeds the password field is left as received, since a wrong key would turn it into
    // garbage.
    if (decipher_password && enciphering_model && (info.flags & kKeldFlagEnciphered) && keld_mask_seeds()) {
        KeldDeviceCipher(device_key_).decipher(std::span(info_).subspan(kSetupPasswordAt, kKeldSetupPasswordSize));
    }

    const std::uint32_t bound_server = InfoWord(offsetof(KeldInfoReply, bound_server));
    // Assigned in both cases, so the name of an earlier server disappears when the device is no
    // longer bound or no locator is set.
    server_name_ = bound_server != 0 && locator_ ? locator_->BootServerName(bound_server) : QString();
}

void KeldDev::SetPasswordSettings(const std::uint32_t* protect, const std::uint8_t* password,
                                  const std::uint32_t* option) {
    Lock lock(lock_);
    // Any value other than 1 stores 1; a null pointer leaves the word as it is.
    if (protect) byteorder::store_le32(info_.data() + kProtectionAt, *protect == 1 ? 0 : 1);
    // Copies the full field length, so a shorter password has to come in a buffer of that size.
    if (password) std::memcpy(info_.data() + kSetupPasswordAt, password, kKeldSetupPasswordSize);
    if (option) byteorder::store_le32(info_.data() + kOptionAt, *option);
}

void KeldDev::SetNetworkSettings(const std::uint8_t* mode, const std::uint32_t* static_address,
                                 const std::uint32_t* gateway) {
    Lock lock(lock_);
    // The mode arrives as one byte but fills a whole 32-bit word in the information.
    if (mode) byteorder::store_le32(info_.data() + kAddressModeAt, *mode);
    if (static_address) byteorder::store_le32(info_.data() + kStaticAddressAt, *static_address);
    if (gateway) byteorder::store_le32(info_.data() + kGatewayAt, *gateway);
}

void KeldDev::SetName(const QString& name) {
    Lock lock(lock_);
    std::uint8_t* field = info_.data() + offsetof(KeldInfoReply, host_name);
    qstring_to_field(name, reinterpret_cast<char*>(field), sizeof(KeldInfoReply::host_name));
    // Both markers are written with the name so that a later parse of these bytes accepts the
    // field as a name.
    byteorder::store_le32(info_.data() + offsetof(KeldInfoReply, marker1), kKeldNameMarker);
    byteorder::store_le32(info_.data() + offsetof(KeldInfoReply, marker2), kKeldNameMarker);
    // Read back from the field, so the record shows the name as it was stored, including any
    // shortening.
    name_ = device_field_text(field, sizeof(KeldInfoReply::host_name)).trimmed();
}

bool KeldDev::GetAddress(sockaddr_in& address) const {
    Lock lock(lock_);
    address = origin_.device;
    // The family stays 0 until SetOrigin supplies an address, so a record without one returns
    // false.
    return origin_.device.sin_family == AF_INET;
}

bool KeldDev::SetAutoConnect(int index) {
    Lock lock(lock_);
    return profiles_.SetAutoConnect(index);
}

int KeldDev::GetAutoConnect() const {
    Lock lock(lock_);
    return profiles_.GetAutoConnect();
}

bool KeldDev::SetProfile(const KeldProfile& profile) {
    Lock lock(lock_);
    return profiles_.SetProfile(profile);
}

bool KeldDev::GetProfile(int index, KeldProfile*& profile) {
    Lock lock(lock_);
    // The lock covers the lookup alone; what the caller does through the pointer afterwards is not
    // protected by it.
    return profiles_.GetProfile(index, profile);
}

QString KeldDev::GetPassword() const {
    Lock lock(lock_);
    const std::uint8_t* field = info_.data() + kSetupPasswordAt;
    std::size_t end = 0;
    while (end < kKeldSetupPasswordSize && field[end] != 0 && field[end] != 0xFF && field[end] != '.') ++end;
    // The length is passed explicitly because a password that fills all 16 bytes has no
    // terminator. The bytes "abc." give "abc".
    return QString::fromLatin1(reinterpret_cast<const char*>(field), static_cast<int>(end));
}

void KeldDev::SetServerGroups(const QList<KeldSrvGroup>& groups) {
    Lock lock(lock_);
    server_groups_ = groups;
    // Set even for an empty list, which tells a device without groups from one whose groups are
    // not known yet.
    server_groups_known_ = true;
}

QList<KeldSrvGroup> KeldDev::GetServerGroups() const {
    Lock lock(lock_);
    return server_groups_;
}

bool KeldDev::ServerGroupsKnown() const {
    Lock lock(lock_);
    return server_groups_known_;
}

void KeldDev::SetServerNames(const QStringList& names) {
    Lock lock(lock_);
    server_names_ = names;
}

QStringList KeldDev::GetServerNames() const {
    Lock lock(lock_);
    return server_names_;
}

bool KeldDev::IsConnectionWindowShown() const {
    Lock lock(lock_);
    return state_text_ == QLatin1String("Connection Window");
}

int KeldDev::GetScreenState() const {
    Lock lock(lock_);
    // Tested first, because the last state text remains when a record stops being live and could
    // still name the connection window.
    if (!live_) return 1;
    return IsConnectionWindowShown() ? 3 : 2;
}

KeldIdentityWords KeldDev::GetIdentity() const {
    Lock lock(lock_);
    return identity_;
}

std::uint32_t KeldDev::GetSerialNumber() const {
    Lock lock(lock_);
    return serial_number_;
}

std::uint32_t KeldDev::GetModelCode() const {
    Lock lock(lock_);
    return InfoWord(offsetof(KeldInfoReply, model_code));
}

std::uint32_t KeldDev::GetBuildNumber() const {
    Lock lock(lock_);
    return InfoWord(offsetof(KeldInfoReply, build_number));
}

bool KeldDev::IsNewStyleP610() const {
    const std::uint32_t build = GetBuildNumber();
    // Reads two decimal pairs of the build number: 10300 gives 1 and 3 and passes, 10299 gives 1
    // and 2 and fails. The model is not tested here.
    return (build / 10000) % 100 >= 1 && (build / 100) % 100 >= 3;
}

bool KeldDev::HasProfilesOfOne() const {
    const std::uint32_t model = GetModelCode();
    return model == kKeldModelP610 || model == kKeldModelZ610;
}

bool KeldDev::IsLive() const {
    Lock lock(lock_);
    return live_;
}

void KeldDev::SetLive(bool live) {
    Lock lock(lock_);
    live_ = live;
}

void KeldDev::SetLocator(IBootServerNames* locator) {
    Lock lock(lock_);
    // Takes effect at the next parse; the server name already shown is not looked up again.
    locator_ = locator;
}

QString KeldDev::GetName() const {
    Lock lock(lock_);
    return name_;
}

QString KeldDev::GetAddressText() const {
    Lock lock(lock_);
    return address_text_;
}

QString KeldDev::GetMacText() const {
    Lock lock(lock_);
    return mac_text_;
}

QString KeldDev::GetStateText() const {
    Lock lock(lock_);
    return state_text_;
}

QString KeldDev::GetServerName() const {
    Lock lock(lock_);
    return server_name_;
}

void KeldDev::ClearServer() {
    Lock lock(lock_);
    server_name_.clear();
    // The address goes along with the name, or the next parse of these bytes would look the same
    // server up again.
    byteorder::store_le32(info_.data() + offsetof(KeldInfoReply, bound_server), 0);
}

// These values do not come from the information, so a new reply leaves them unchanged.
void KeldDev::SetSession(const QString& user, const QString& session, std::uint32_t station_id) {
    Lock lock(lock_);
    user_text_ = user;
    session_text_ = session;
    station_id_ = station_id;
}

QString KeldDev::GetUserText() const {
    Lock lock(lock_);
    return user_text_;
}

QString KeldDev::GetSessionText() const {
    Lock lock(lock_);
    return session_text_;
}

std::uint32_t KeldDev::GetStationId() const {
    Lock lock(lock_);
    return station_id_;
}

void KeldDev::SetOrigin(const KeldDevOrigin& origin) {
    Lock lock(lock_);
    // From here on the device queries send to the address in this origin.
    origin_ = origin;
}

KeldDevOrigin KeldDev::GetOrigin() const {
    Lock lock(lock_);
    return origin_;
}

std::array<std::uint8_t, kKeldInfoReplySize> KeldDev::GetInfo() const {
    Lock lock(lock_);
    // The copy carries the setup password as the parse left it, in plain form where it was
    // deciphered.
    return info_;
}

KeldDeviceKey KeldDev::GetDeviceKey() const {
    Lock lock(lock_);
    return device_key_;
}

void KeldDev::SetP610Block(std::span<const std::uint8_t, kP610BlockSize> data, std::uint32_t form) {
    Lock lock(lock_);
    std::copy(data.begin(), data.end(), p610_block_.begin());
    // Block and form change under one lock, so GetP610Block cannot pair a new block with an old
    // form.
    p610_form_ = form;
}

std::array<std::uint8_t, kP610BlockSize> KeldDev::GetP610Block(std::uint32_t& form) const {
    Lock lock(lock_);
    form = p610_form_;
    return p610_block_;
}

void KeldDev::SetZ610Block(std::span<const std::uint8_t, kZ610BlockSize> data) {
    Lock lock(lock_);
    std::copy(data.begin(), data.end(), z610_block_.begin());
}

std::array<std::uint8_t, kZ610BlockSize> KeldDev::GetZ610Block() const {
    Lock lock(lock_);
    return z610_block_;
}

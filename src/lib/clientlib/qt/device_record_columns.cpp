// The texts of a device record in the console's device lists and exported
// files.
#include "clientlib/qt/device_record.h"

#include "byteorder/little_endian.h"
#include "clientlib/qt/profile_text.h"

#include <QCoreApplication>

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// An id from this base up carries a profile number in bits 16 to 23, with the column itself in the
// remaining bits. 0x100200B0 is column 0x100000B0 of profile 2.
constexpr int kProfileColumnBase = 0x10000000;
constexpr int kProfileColumnSpan = 16000000;
constexpr int kProfileNumberShift = 16;
constexpr int kProfileNumberMask = 0xFF << kProfileNumberShift;

QString tr_text(const char* text) { return QCoreApplication::translate("KeldDev", text); }

struct StateText {
    const char* state;
    const char* shown;
};
// The left text is compared exactly, case included, with the state the device reports. The right
// one is the key given to the translator, so changing it also needs a change in the translations.
constexpr StateText kStateTexts[] = {
    {"Keld Client", "Waiting for connection"},
    {"Setup", "Device setup in progress"},
    {"Edit Connection Profile", "Connection profile edition in progress"},
    {"Message", "Showing error message!"},
    {"Keld Info", "Showing Device Information"},
    {"Info", "Showing Device Information"},
};

}  // namespace

// The first match wins: a record that is not live reads "Power Off" whatever state text it still
// holds, and an open connection window outranks that text. A live device with a state missing from
// the table reads "Power On".
QString KeldDev::DeviceStateText() const {
    if (!live_) return tr_text("Power Off");
    if (IsConnectionWindowShown()) return tr_text("Session started");
    for (const StateText& entry : kStateTexts) {
        if (state_text_ == QLatin1String(entry.state)) return tr_text(entry.shown);
    }
    return tr_text("Power On");
}

// P610 and Z610 pack three two-digit parts into the decimal build number: 50403 gives "5.4.3",
// without leading zeros. Digits above the sixth are dropped by the modulo.
QString KeldDev::VersionText() const {
    const std::uint32_t model = InfoWord(offsetof(KeldInfoReply, model_code));
    if (model == kKeldModelP610 || model == kKeldModelZ610) {
        const std::uint32_t build = InfoWord(offsetof(KeldInfoReply, build_number));
        return QStringLiteral("%1.%2.%3").arg((build / 10000) % 100).arg((build / 100) % 100).arg(build % 100);
    }
    // The other models hold the two parts as separate 16-bit little-endian fields.
    return QStringLiteral("%1.%2")
        .arg(byteorder::load_le16(info_.data() + offsetof(KeldInfoReply, major_version)))
        .arg(byteorder::load_le16(info_.data() + offsetof(KeldInfoReply, minor_version)));
}

// Under the lock like every accessor: discovery rewrites the texts at any
// time.
bool KeldDev::ColumnText(int column_id, QString& text) const {
    Lock lock(lock_);
    const std::uint32_t model = InfoWord(offsetof(KeldInfoReply, model_code));
    switch (column_id) {
    case kColumnDeviceName:
    case kColumnProfileName: {
        // Head number 0 means the record has no head to tell apart, so the name stands alone; head
        // 2 of "alpha" reads "alpha-2".
        const std::uint32_t head = InfoWord(offsetof(KeldInfoReply, head_number));
        text = head != 0 ? QStringLiteral("%1-%2").arg(name_).arg(head) : name_;
        return true;
    }
    case kColumnUserName: text = user_text_; return true;
    case kColumnSession: text = session_text_; return true;
    case kColumnSerialNumber: text = QString::number(serial_number_); return true;
    case kColumnDeviceState: text = DeviceStateText(); return true;
    case kColumnVersion: text = VersionText(); return true;
    case kColumnBuildNumber: text = QString::number(InfoWord(offsetof(KeldInfoReply, build_number))); return true;
    // At least two hexadecimal digits: 5 reads "05", and a larger value keeps its further digits.
    case kColumnSchemaId: text = QString::asprintf("%02X", InfoWord(offsetof(KeldInfoReply, schema_id))); return true;
    case kColumnDeviceId: text = model == kKeldModelZ610 ? QStringLiteral("Z610") : QString::number(model); return true;
    case kColumnBootServer:
        text = device_field_text(info_.data() + offsetof(KeldInfoReply, boot_server_text),
                                 sizeof(KeldInfoReply::boot_server_text));
        return true;
    case kColumnIpAddress: text = address_text_; return true;
    case kColumnIpType:
        text = InfoWord(offsetof(KeldInfoReply, address_mode)) != 0 ? tr_text("Dynamic") : tr_text("Static");
        return true;
    case kColumnStaticIp: text = format_ipv4(InfoWord(offsetof(KeldInfoReply, static_address))); return true;
    case kColumnGatewayIp: text = format_ipv4(InfoWord(offsetof(KeldInfoReply, gateway_address))); return true;
    case kColumnMac: text = mac_text_; return true;
    case kColumnPassword:
        // The field is a negative flag, so a value other than zero means the password is disabled.
        text = InfoWord(offsetof(KeldInfoReply, protection_off)) != 0 ? tr_text("Disabled") : tr_text("Enabled");
        return true;
    case kColumnConnectionState:
        text = IsConnectionWindowShown() ? tr_text("Connected") : tr_text("Disconnected");
        return true;
    case kColumnComputerName: text = server_name_; return true;
    case kColumnServerIpAddress: {
        const std::uint32_t server = InfoWord(offsetof(KeldInfoReply, bound_server));
        text = server != 0 ? format_ipv4(server) : QString();
        return true;
    }
    default: break;
    }
    // Worked out ahead of the range check, but used as a profile number only once that check has
    // passed.
    const int profile_number = (column_id & kProfileNumberMask) >> kProfileNumberShift;
    // Profile numbers start at 1. Number 0 is refused because it would become index -1 below. On
    // refusal `text` keeps what the caller had in it.
    if (column_id < kProfileColumnBase || column_id >= kProfileColumnBase + kProfileColumnSpan || profile_number == 0) {
        return false;
    }
    // The number is cleared from the id, so the profile list sees the same column ids for every
    // profile: 0x100200B0 becomes index 1 and column 0x100000B0.
    return profiles_.ColumnText(profile_number - 1, column_id & ~kProfileNumberMask, text);
}

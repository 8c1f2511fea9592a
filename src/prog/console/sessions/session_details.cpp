#include "console/sessions/session_details.h"

#include <QMutexLocker>

#include <arpa/inet.h>

#include <array>
#include <cstring>
#include <span>

#include "clientlib/qt/device_record.h"
#include "clientlib/qt/locator.h"
#include "console/core/console_routines.h"
#include "records/record_list_reader.h"
#include "records/station_records.h"

namespace {

constexpr std::uint32_t kModelP300 = 300;
constexpr std::uint32_t kModelZ430 = 430;
constexpr std::size_t kInfoMinorOffset = 16;
constexpr std::size_t kInfoMajorOffset = 18;

QString TextOf(std::span<const std::uint8_t> field) {
    const std::u16string text = read_utf16_text(field);
    return QString::fromUtf16(text.data(), static_cast<int>(text.size()));
}

std::uint32_t KindOf(std::uint32_t terminal_kind) {
    if (terminal_kind == TERMINAL_KIND_PCI_CARD) return static_cast<std::uint32_t>(SessionKind::kPciStation);
    if (terminal_kind == TERMINAL_KIND_USB_BOX) return static_cast<std::uint32_t>(SessionKind::kUsbBox);
    return static_cast<std::uint32_t>(SessionKind::kNetwork);
}

std::uint16_t InfoWord(const std::array<std::uint8_t, kKeldInfoReplySize>& info, std::size_t offset) {
    return static_cast<std::uint16_t>(info[offset] | (info[offset + 1] << 8));
}

QString FirmwareVersionOf(const KeldDev& device) {
    const std::uint32_t model = device.GetModelCode();
    if (model == kModelP300 || model == kModelZ430) {
        const std::uint32_t n = device.GetBuildNumber();
        return QString("%1.%2.%3").arg((n / 10000) % 100).arg((n / 100) % 100).arg(n % 100);
    }
    const auto info = device.GetInfo();
    return QString("%1.%2").arg(InfoWord(info, kInfoMajorOffset)).arg(InfoWord(info, kInfoMinorOffset));
}

}  // namespace

void SessionDetails::AddRef() {
    QMutexLocker lock(&mutex_);
    ++references_;
}

void SessionDetails::Release() {
    bool last = false;
    {
        QMutexLocker lock(&mutex_);
        last = --references_ == 0;
    }
    if (last) delete this;
}

QString SessionStateText(std::uint32_t state) {
    switch (state) {
    case 100: return "Starting";
    case 200: return "Started";
    case 300: return "Connecting";
    case 400: return "Connected";
    case 500: return "Disconnecting";
    case 600: return "Disconnected";
    case 700: return "Closing";
    case 800: return "Closed";
    default: return "Undefined";
    }
}

bool IsActiveSessionState(std::uint32_t state) { return state >= 100 && state <= 500; }

QString DottedAddress(std::uint32_t address) {
    return QString("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

void FillSessionDetails(SessionDetails& details, const StationSessionRecord& session,
                        const TerminalInformationRecord& terminal, std::int32_t display, Locator* locator) {
    details.session_number = session.session_number;
    details.station_id = session.station_id;
    details.display_number = display;
    details.kind = KindOf(terminal.terminal_kind);
    details.state = session.activity;
    details.device_serial_number = terminal.serial_number;
    details.head_number = terminal.port_number;
    details.active = IsActiveSessionState(details.state);
    details.name = QString("Session %1").arg(details.session_number);

    const auto kind = static_cast<SessionKind>(details.kind);
    if (kind == SessionKind::kNetwork && terminal.device_address != 0)
        details.client_address = DottedAddress(terminal.device_address);
    const FileTime start{session.start_time_low, session.start_time_high};
    if (filetime_value(start) != 0) details.start_time = FormatDateTime(&start);
    if (kind == SessionKind::kNetwork) details.status_text = details.client_address + " " + details.start_time;
    if (kind == SessionKind::kPciStation) details.status_text = SessionStateText(details.state);

    // The record holds the address first octet most significant; the
    // locator keys its devices by the socket address's network order.
    if (KeldDev* device = locator ? locator->FindByAddress(htonl(terminal.device_address)) : nullptr) {
        details.device_name = device->GetName();
        if (details.head_number != 0) details.device_name += QString("-%1").arg(details.head_number);
        details.firmware_version = FirmwareVersionOf(*device);
        device->Release();
    }
    if (details.firmware_version.isEmpty()) details.firmware_version = TextOf(terminal.version_text);
    if (details.model_text.isEmpty()) details.model_text = TextOf(terminal.model_text);
    if (details.device_serial_number != 0) details.serial_number_text = QString::number(details.device_serial_number);
    details.user_name = TextOf(session.user_name);
}

void FreeWideBuffer(WideBuffer& buffer) {
    // The moved-to local wipes and frees the units as it goes.
    WideBuffer released = std::move(buffer);
}

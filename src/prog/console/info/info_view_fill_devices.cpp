/*
 * Turns a terminal or station record into rows of an information page. The helpers translate state
 * numbers and fixed-width text fields to display text, and each fill routine appends its rows and
 * then places the table once. The fill routines do not clear the page, so filling it twice would
 * double the rows; RefreshStationInfo therefore clears first, but only after the daemon has
 * answered. The two page constructors here just supply the titles.
 */
#include "console/info/info_view.h"
#include "console/info/info_view_station.h"
#include "console/info/info_view_terminal.h"

#include "console/core/console_routines.h"
#include "hvapi/station_api.h"
#include "records/record_list_reader.h"
#include "records/station_records.h"

#include <QCoreApplication>

#include <array>
#include <cstring>
#include <span>

namespace {

// One translation context for each page, named here because the fill routines belong to the shared
// base class.
QString TerminalTr(const char* text) { return QCoreApplication::translate("InfoViewTerminal", text); }
QString StationTr(const char* text) { return QCoreApplication::translate("InfoViewStation", text); }

// A UTF-16LE field of a record up to its first zero unit.
QString TextOf(std::span<const std::uint8_t> field) {
    const std::u16string text = read_utf16_text(field);
    // The length is passed along, so the text needs no terminating zero for Qt.
    return QString::fromUtf16(text.data(), static_cast<int>(text.size()));
}

// Counts from 0, unlike the station states below, so a zeroed record reads as "Initialization".
QString DeviceStatusText(std::uint32_t status) {
    switch (status) {
    case 0: return TerminalTr("Initialization");
    case 1: return TerminalTr("Blocked");
    case 2: return TerminalTr("Working");
    default: return TerminalTr("Undefined");
    }
}

// Counts from 1; 0 and numbers above 5 show as "Undefined".
QString StationStatusText(std::uint32_t state) {
    switch (state) {
    case 1: return StationTr("Initialization");
    case 2: return StationTr("Initialized");
    case 3: return StationTr("Ready");
    case 4: return StationTr("Connecting");
    case 5: return StationTr("Connected");
    default: return StationTr("Undefined");
    }
}

}  // namespace

InfoViewTerminal::InfoViewTerminal() : InfoView(TerminalTr("Terminal Information")) {}

InfoViewStation::InfoViewStation() : InfoView(StationTr("Station Information")) {}

void InfoView::FillCardInfo(const TerminalInformationRecord& record) {
    AddLinkRow(TerminalTr("Device Name:"), TextOf(record.model_text));
    AddLinkRow(TerminalTr("Serial Number:"), QString::number(record.serial_number));
    AddLinkRow(TerminalTr("Device Version:"), TextOf(record.version_text));
    AddLinkRow(TerminalTr("Device Status:"), DeviceStatusText(record.status));
    // The time comes in two 32-bit halves, and both must be zero to mean no connection; a zero low
    // half alone can belong to a real time.
    const FileTime connected{record.time_low, record.time_high};
    AddLinkRow(TerminalTr("Connection Status:"), record.time_low == 0 && record.time_high == 0
                                                     ? TerminalTr("Not connected")
                                                     : FormatDateTime(&connected));
    AddLinkRow(TerminalTr("Number of Channels:"), QString::number(record.station_count));
    AddLinkRow(TerminalTr("Device Family:"), "Q-Series");
    AddLinkRow(TerminalTr("Device ID:"), QString::number(record.card_number));
    PlaceTable();
}

void InfoView::FillStationInfo(const StationInformationRecord& record) {
    AddLinkRow(StationTr("Station Status:"), StationStatusText(record.state));
    AddLinkRow(StationTr("Default User Name:"), TextOf(record.user_name));
    // The start time lies in the byte array zero_100, low half in bytes 0 to 3 and high half in
    // bytes 4 to 7. Copying the bytes avoids any demand on their alignment.
    FileTime started{};
    std::memcpy(&started.low, record.zero_100, sizeof started.low);
    std::memcpy(&started.high, record.zero_100 + sizeof started.low, sizeof started.high);
    // Without a start time the row is left out altogether, so the page has four rows instead of
    // five.
    if (started.low != 0 || started.high != 0) AddLinkRow(StationTr("Station Start Time:"), FormatDateTime(&started));
    AddLinkRow(StationTr("Channel Number:"), QString::number(record.low_part));
    AddLinkRow(StationTr("Station ID:"), QString::number(record.station_id_again));
    PlaceTable();
}

void InfoView::RefreshStationInfo(std::uint32_t station_id, IHvStationApi& client) {
    std::array<std::uint8_t, kStationInformationSize> answer{};
    // The call takes a pointer to the id, so it gets a local copy.
    std::uint32_t station = station_id;
    // Only a negative result counts as failure; a positive one such as 1 still fills the page.
    // Returning before ClearRows keeps the old rows readable.
    if (client.GetStationInformation(&station, answer.data()) < 0) return;
    StationInformationRecord record;
    std::memcpy(&record, answer.data(), sizeof record);
    ClearRows();
    FillStationInfo(record);
    // The new rows can change the table's height, and the shadow painted by the page around it has
    // to follow.
    if (isVisible()) update();
}

/*
 * Fills the version page from two sources. Fixed texts and the built-in string table come first,
 * and if the system service reports itself valid, the daemon's texts replace them all. The rows
 * are then rebuilt from an empty table and placed in one go, so the page can be filled repeatedly.
 * Firmware rows come last and depend on what the caller found.
 */
#include "console/info/info_view.h"
#include "console/info/info_view_version.h"

#include "clientlib/oem_strings.h"
#include "console/commands/firmware_files.h"
#include "system_client.h"

#include <QCoreApplication>

#include <array>

namespace {

constexpr const char* kConsoleVersion = "0.4.5";
// Also used with the family prefix, giving for example "Q-N/A" when the service is absent.
constexpr const char* kNotAvailable = "N/A";
constexpr const char* kFixedHomePage = "https://www.halvermoot.example/";
// Product texts carried by the string table; built in unless overridden.
constexpr unsigned kSupportPageTextId = 8;
// Like the support text's id, this is an index into the string table and must agree with its
// entries.
constexpr unsigned kLegalNoticeTextId = 19;

// Keeps the texts in this page's own translation context although the fill routine is a member of
// the base class.
QString Tr(const char* text) { return QCoreApplication::translate("InfoViewVersion", text); }

// A daemon text up to its first zero unit.
QString TextOf(const WideBuffer& buffer) {
    const auto units = buffer.Units();
    std::size_t length = 0;
    while (length < units.size() && units[length] != 0) ++length;
    // The buffer may hold units after the zero, or no zero at all; the counted length covers both
    // cases.
    return QString::fromUtf16(units.data(), static_cast<int>(length));
}

QString ProductText(unsigned id) {
    std::array<char, 512> text{};  // cleared: a bad table copies nothing
    oem_get_string(id, text.data(), text.size());
    return QString::fromUtf8(text.data());
}

// Parts are joined as plain numbers without padding: {2, 10, 3} gives "2.10.3".
QString VersionText(const DeviceVersion& version) {
    return QString("%1.%2.%3").arg(version.major).arg(version.minor).arg(version.patch);
}

}  // namespace

InfoViewVersion::InfoViewVersion() : InfoView(Tr("Korrel Information")) {}

void InfoView::FillVersionInfo(IHvSystemClient& client, const QString& family_prefix,
                               const AvailableFirmware* firmware) {
    // These values stay on the page when the service is not valid, so each row has a text in
    // either case.
    QString product = kNotAvailable, build_date = kNotAvailable, version = kNotAvailable;
    QString home_page = kFixedHomePage;
    QString support = ProductText(kSupportPageTextId);
    QString copyright = ProductText(kLegalNoticeTextId);
    // IsValid returns a result code, not a truth value: zero means the service can be asked.
    if (client.IsValid() == 0) {
        WideBuffer name, date, number, home, technical, notice;
        client.GetKRProductName(&name);
        client.GetKorrelAboutDetails(&date, &number, &home, &technical, &notice);
        product = TextOf(name);
        build_date = TextOf(date);
        version = TextOf(number);
        home_page = TextOf(home);
        support = TextOf(technical);
        copyright = TextOf(notice);
    }
    // Clearing comes after the daemon's calls and before the first row, so a second fill replaces
    // the first.
    ClearRows();
    AddLinkRow(Tr("Product Name:"), product);
    AddLinkRow(Tr("Build Date:"), build_date);
    AddLinkRow(Tr("Version:"), family_prefix + version);
    AddLinkRow(Tr("Copyright:"), copyright);
    AddLinkRow(Tr("Home Page:"), home_page, true);
    AddLinkRow(Tr("Technical Support:"), support, true);
    AddLinkRow(Tr("HV-Console Version:"), kConsoleVersion);
    // A null pointer leaves out both firmware rows, while an unknown version leaves out just its
    // own.
    if (firmware) {
        if (firmware->p610.IsKnown()) AddLinkRow(Tr("Available P610 Firmware:"), VersionText(firmware->p610));
        if (firmware->z610.IsKnown()) AddLinkRow(Tr("Available Z610 Firmware:"), VersionText(firmware->z610));
    }
    // Has to come after the last row, as height and column widths are worked out from all rows.
    PlaceTable();
}

// The device list's export to a CSV file and the import of configuration
// profiles from an XML file, both picked by the administrator.
#include "console/core/console_prompt.h"
#include "console/core/device_columns.h"
#include "console/devices/csv_export.h"
#include "console/devices/p_series_device_list_view.h"
#include "console/devices/z_series_device_list_view.h"
#include "console/profiles/list_view_profiles.h"
#include "console/profiles/profile_import.h"
#include "console/shell/hv_console.h"

#include "clientlib/keld_records.h"
#include "clientlib/qt/device_record.h"
#include "clientlib/qt/profile_list.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {

// Writes one family's device list to a CSV file and brings stored profiles in from an XML file.
// ExportCsv picks the list for the family, asks for a path and lets CsvText turn the Locator's
// devices into bytes before the file is opened. ImportProfiles reads the file, settles name
// clashes with the user one by one, then saves and refreshes the profiles page once at the end.
// Cancelling either file dialog changes nothing and shows no message.
QString Tr(const char* text) { return HvConsole::tr(text); }

// The header and one line per device of the family, as the file holds them.
QByteArray CsvText(const DeviceListView& list, const QList<KeldDev*>& devices, bool z_series) {
    // Ids and titles grow together, so the values fetched by id below line up with the header.
    QList<std::uint32_t> shown;
    QStringList titles;
    for (const DeviceListColumn& column : list.Columns()) {
        if (!column.visible) continue;
        shown << column.id;
        titles << DeviceColumnName(column.id);
    }
    QByteArray text = CsvLine(titles);
    for (KeldDev* device : devices) {
        // A device is kept when both sides agree: in a P-Series export a Z610 gives true != false
        // and is skipped, while other models give false != false and stay.
        if ((device->GetModelCode() == kKeldModelZ610) != z_series) continue;
        QStringList values;
        for (std::uint32_t id : shown) {
            QString value;
            device->ColumnText(static_cast<int>(id), value);
            values << value;
        }
        text += CsvLine(values);
    }
    return text;
}

}  // namespace

void HvConsole::ExportCsv(int family) {
    const bool z_series = family == kNodeZSeries;
    DeviceListView* list = z_series ? static_cast<DeviceListView*>(zSeriesList) : pSeriesList;
    if (!list || !locator) return;
    QString path = ConsoleBox::GetSaveFileName(this, Tr("Export Device List"), QDir::homePath(), ".csv (*.csv)");
    if (path.isEmpty()) return;
    if (!path.contains(".csv")) path += ".csv";

    QList<KeldDev*> devices;
    locator->GetDevices(devices);
    const QByteArray text = CsvText(*list, devices, z_series);
    // The text already holds the values, so the devices can go before the write.
    release_dev_list(devices);

    // Written whole or not at all: a failed export leaves an older file.
    QSaveFile file(path);
    // The order matters: a short write stops before commit, and QSaveFile then discards its
    // temporary file.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        ConsoleBox::Warning(this, Tr("Cannot write file %1.").arg(QDir::toNativeSeparators(path)));
}

bool HvConsole::ImportProfiles() {
    if (!profilesPage) return false;
    const QString path = ConsoleBox::GetOpenFileName(this, Tr("Import Profiles"), QDir::homePath(), ".xml (*.xml)");
    if (path.isEmpty()) return false;

    QFile file(path);
    QByteArray bytes;
    // A failed open leaves `bytes` empty and sets the file's error, so the next test handles open
    // and read failures alike, without parsing.
    if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    QList<KeldDev*> profiles;
    const ProfileImportRead read =
        file.error() == QFileDevice::NoError ? ReadImportedProfiles(bytes, profiles) : ProfileImportRead::kNotXml;
    if (read == ProfileImportRead::kNotXml) {
        ConsoleBox::Warning(this, Tr("Invalid XML file was selected."));
        return false;
    }
    if (read == ProfileImportRead::kNoProfiles) {
        ConsoleBox::Warning(this, Tr("Selected file does not contain device profiles."));
        return false;
    }

    int stored = 0;
    for (KeldDev* profile : profiles) {
        if (KeldDev* existing = profilesPage->FindProfile(profile->GetName())) {
            // The name is shown as plain text.
            const QString question =
                Tr("Profile with name \"%1\" already exists.\n\nReplace this profile?").arg(existing->GetName());
            // Closing the box counts as No: the stored profile stays and the loop goes on with the
            // next one.
            if (ConsoleBox::Question(this, question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) !=
                QMessageBox::Yes)
                continue;
        }
        profilesPage->AddProfile(profile);
        ++stored;
    }
    // Added and declined profiles are both released here, so this list's hold on them ends before
    // the save.
    release_dev_list(profiles);
    if (stored == 0) return false;
    profilesPage->SaveProfiles();
    profilesPage->Refresh();
    ConsoleBox::Information(this, Tr("Number of profiles imported: %1.").arg(stored));
    return true;
}

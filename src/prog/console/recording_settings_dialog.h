// What the device settings dialogs offer the pages that open them, for the
// dialogs not built yet: each call is recorded.
#pragma once

#include "console/standin_record.h"

#include <QDialog>
#include <QList>

class KeldDev;
class ListViewProfiles;

class RecordingSettingsDialog : public QDialog {
    Q_OBJECT

public:
    explicit RecordingSettingsDialog(QWidget* parent);
    ~RecordingSettingsDialog() override;

    // False at once for a null record. Keeps a reference on the record;
    // with a profile page the dialog edits the stored profile itself.
    bool LoadSettings(KeldDev* record, ListViewProfiles* profiles_page);
    // Pushes the parameter groups (1 to 7) of a stored profile to the device
    // loaded before.
    void ApplyProfile(KeldDev* profile, const QList<int>& groups);

    KeldDev* Device() const { return device_; }
    ListViewProfiles* ProfilesPage() const { return profiles_page_; }

    StandinRecord record;

public slots:
    void OnApply();

private:
    KeldDev* device_ = nullptr;
    ListViewProfiles* profiles_page_ = nullptr;
};

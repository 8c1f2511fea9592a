// What the P610 and Z610 settings dialogs share: the record they edit, the
// server-group editor, the "changed" state behind the Apply button, the
// slots of the pages both forms have, and the password texts to wipe.
// Device mode (no profile page) talks to the device; profile mode edits a
// stored record. Each dialog adds its own pages, loading and Apply.
#pragma once

#include "clientlib/qt/connection_profile.h"
#include "console/settings/device_settings_sender.h"
#include "console/settings/settings_form_pages.h"
#include "console/settings_blocks/settings_block_fields.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

class KeldDev;
class IProfileStore;
class QLineEdit;
class QRegExpValidator;
class ServerGroupEditor;

// The setup-password field a record caches: the password's Latin-1
// characters up to the first NUL, blank or '.', at most 16, then '.' up to
// 16 bytes. Bytes past the 16th are left as they are.
void PadSetupPasswordField(std::span<std::uint8_t> field, const QString& password);

class DeviceSettingsDialog : public QDialog, public DeviceSettingsRequests {
    Q_OBJECT

public:
    ~DeviceSettingsDialog() override;
    DeviceSettingsDialog(const DeviceSettingsDialog&) = delete;
    DeviceSettingsDialog& operator=(const DeviceSettingsDialog&) = delete;

    KeldDev* Device() const { return record_; }
    IProfileStore* ProfilesPage() const { return profiles_page_; }
    bool IsChanged() const { return changed_; }
    void MarkChanged();
    // Never shown: pushes the chosen parameter groups of a stored profile to
    // the device loaded before.
    void ApplyProfile(KeldDev* profile, const QList<int>& groups) {
        DeviceSettingsRequests::ApplyProfile(profile, groups);
    }

public slots:
    void OnSomethingEdited(const QString&);
    void OnSomethingChanged(int);
    void AutoRadioChecked(bool on);
    void OnRadioButtonDHCP(bool on);
    void OnRadioButtonStatic(bool on);
    void OnRadioButtonNoPassword(bool on);
    void OnRadioButtonRequirePassword(bool on);
    void OnUpdateMethodChanged(bool);

protected:
    DeviceSettingsDialog(QWidget* parent, const ISettingsBlockKind& kind);

    // After setupUi, with the shared pages of the dialog's form: the frame,
    // the shared icons, the group editor, the sleep choices, the address
    // validator on the network fields, and the connections of those pages.
    void SetUpSharedPages(const SettingsFormPages& pages);
    // Holds a reference on `record` (dropping the one held before) and
    // remembers the mode.
    void AdoptRecord(KeldDev* record, IProfileStore* profiles_page);
    // Loading is done: nothing is changed yet.
    void MarkLoaded();
    // Loading the shared pages: the connection choice, the setup password
    // (as loaded and, until Apply changes it, as to write) and the update.
    void LoadConnectionChoice(const ConnectionChoice& choice);
    void LoadSetupPassword(const LoadedSettings& loaded);
    void LoadUpdateChoice(const LoadedSettings& loaded);
    // The connection choice, sleep, update and FTP fields of `form`.
    void ReadSharedFields(SettingsForm& form) const;
    QRegExpValidator* AddressValidator() const { return address_validator_; }

    KeldDev* SettingsRecord() const override { return record_; }
    void ShowServerRefreshWaiting() override;
    void UpdateServerList() override;

    KeldDev* record_ = nullptr;
    bool changed_ = false;
    IProfileStore* profiles_page_ = nullptr;
    std::unique_ptr<ServerGroupEditor> editor_;
    std::optional<KeldProfile> edited_profile_;
    std::optional<KeldProfile> loaded_profile_;
    NetworkWords network_;
    QString loaded_password_;
    QString password_to_write_;
    std::uint32_t loaded_password_word_ = 0;
    std::uint32_t password_word_to_write_ = 0;
    bool loaded_password_required_ = false;
    bool password_required_to_write_ = false;

private:
    void ConnectSharedPages();
    std::array<QLineEdit*, 5> AddressFields() const;

    SettingsFormPages pages_;
    QRegExpValidator* address_validator_ = nullptr;
};

// Sending a connection-settings dialog's state to the device, and the
// stored automatic log-ons that follow an accepted change.
#include "console/older_devices/keld_con_settings_dlg.h"

#include "clientlib/keld_requests.h"
#include "clientlib/qt/autologon_lookup.h"
#include "clientlib/qt/device_record.h"
#include "clientlib/qt/profile_list.h"
#include "clientlib/qt/profile_text.h"
#include "clientlib/qt/xml_store.h"
#include "console/commands/sender.h"
#include "console/core/console_prompt.h"
#include "console/core/console_routines.h"
#include "console/core/password_wipe.h"
#include "console/core/request_sequence.h"
#include "sys/log.h"

#include <QFileInfo>

#include <memory>

namespace {

constexpr const char* kProfileListTag = "ProfileList";

// The other devices' passwords the file gave, wiped before the list goes;
// `keep` is the dialog's own record.
void WipeStoredPasswords(QProfileList& list, const KeldDev* keep) {
    QList<KeldDev*> records;
    list.GetDevices(records);
    for (KeldDev* record : records) {
        if (record == keep) continue;
        for (int i = 0; i < 3; ++i) {
            KeldProfile* profile = nullptr;
            if (record->GetProfile(i, profile)) WipeOwnedText(profile->password);
        }
    }
    release_dev_list(records);
}

}  // namespace

bool KeldConSettingsDlg::ApplyToDevice() {
    if (!device_) return false;
    KeldSetInfoFields fields;
    fields.field_mask = kKeldSetName;
    fields.name = field_text(edited_name_, kKeldNameSize);
    fields.auto_profile_index = static_cast<std::uint32_t>(edited_auto_connect_);
    std::optional<KeldDatagram> name_request =
        keld_build_set_info(static_cast<std::uint16_t>(NextRequestSequence()), device_->GetIdentity(), fields);
    if (!name_request) return false;

    auto sender = std::make_unique<Sender>(this);
    sockaddr_in address{};
    SenderJob* job = sender->AddDevice(device_->GetAddress(address) ? &address : nullptr, true);
    bool queued = job->AddRequest(*name_request);
    for (const auto& connection : working_) {
        KeldDatagram request;
        if (connection->BuildSetRequest(*device_, request)) queued = job->AddRequest(request) && queued;
    }
    if (!queued || !sender->Execute()) return false;
    sender.reset();
    Commit();
    StoreAutoLogon();
    return true;
}

void KeldConSettingsDlg::StoreAutoLogon() {
    const QString path = DataFilePath(kAutoLogonsFile);
    QProfileList list;
    CXmlStore stored;
    // Only a missing or empty file starts an empty list: a file that cannot
    // be read keeps every other device's log-on, so it is left alone.
    const QFileInfo file(path);
    if (file.exists() && !(file.isFile() && file.size() == 0)) {
        if (!stored.Load(path)) {
            HV_LOG(LOG_LEVEL_ERROR, "Automatic log-ons not stored: %s cannot be read", qPrintable(path));
            ConsoleBox::Warning(this, tr("The stored automatic log-ons (%1) cannot be read. The device accepted "
                                         "its settings, but its automatic log-on was not stored; the file "
                                         "was kept as it was found.")
                                          .arg(path));
            return;
        }
        stored.ReadChild(kProfileListTag, list);
    }
    list.Store(device_, true);
    CXmlStore out;
    out.WriteChild(kProfileListTag, list);
    const bool saved = out.Save(path);
    WipeStoredPasswords(list, device_);
    if (!saved) ConsoleBox::Warning(this, tr("The automatic log-on could not be stored in %1.").arg(path));
}

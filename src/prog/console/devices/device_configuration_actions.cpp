/*
 * Resets access devices, saves their settings as profiles and pushes profiles to them, asking
 * about each device in turn. The loops share DeviceQuestion, whose answer means go on, skip this
 * device or stop. Storing runs in two phases: ReadSettings fetches from the live devices, and
 * StoreProfiles then saves those still live. Applying first asks for the parameter groups, then
 * checks model and password for each device before PushProfile picks the way to send.
 */
#include "console/devices/device_configuration_actions.h"

#include "clientlib/qt/device_record.h"
#include "console/commands/sender.h"
#include "console/core/console_prompt.h"
#include "console/devices/device_password_gate.h"
#include "console/older_devices/keld_con_settings_dlg.h"
#include "console/profiles/list_view_profiles.h"
#include "console/profiles/profile_parameter_selector.h"
#include "console/settings/p610_settings.h"
#include "console/settings/z610_settings.h"

#include <QCoreApplication>

#include <memory>

namespace {

// The operations class is no QObject and has no tr of its own, so its texts are looked up in the
// HvConsole context.
QString Tr(const char* text) { return QCoreApplication::translate("HvConsole", text); }

enum class Answer { kGo, kSkip, kStop };

// The per-device question of an operation: Yes and No for one device; for
// more also Yes to All, which answers the rest, and No to All, which ends
// the loop like closing the box.
class DeviceQuestion {
public:
    // The count is that of the whole list, including entries the loops later skip: two devices
    // with one of them offline still bring up the four-button box.
    DeviceQuestion(QWidget* parent, qsizetype devices) : parent_(parent), several_(devices > 1) {}

    Answer Ask(const QString& text, bool rich = false) {
        if (yes_to_all_) return Answer::kGo;
        const auto buttons = several_
                                 ? QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::NoToAll
                                 : QMessageBox::Yes | QMessageBox::No;
        const auto answer = rich ? ConsoleBox::RichQuestion(parent_, text, buttons, QMessageBox::Yes)
                                 : ConsoleBox::Question(parent_, text, buttons, QMessageBox::Yes);
        if (answer == QMessageBox::YesToAll) yes_to_all_ = true;
        if (answer == QMessageBox::Yes || answer == QMessageBox::YesToAll) return Answer::kGo;
        // Only a plain No skips one device. No to All and whatever a closed box returns both end
        // up as kStop.
        return answer == QMessageBox::No ? Answer::kSkip : Answer::kStop;
    }

private:
    QWidget* parent_;
    bool several_;
    bool yes_to_all_ = false;
};

// The replace question of the store phase. With several devices, Yes to
// All and No to All answer it for every later device; closing the box
// counts as No.
class ReplaceQuestion {
public:
    explicit ReplaceQuestion(qsizetype devices) : several_(devices > 1) {}

    bool Replace(const QString& name) {
        if (last_ == QMessageBox::YesToAll) return true;
        if (last_ == QMessageBox::NoToAll) return false;
        const auto buttons = several_
                                 ? QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::NoToAll
                                 : QMessageBox::Yes | QMessageBox::No;
        last_ = ConsoleBox::Question(nullptr,
                                     Tr("Profile with name \"%1\" already exists.\n\nReplace this profile?").arg(name),
                                     buttons, QMessageBox::Yes);
        return last_ == QMessageBox::Yes || last_ == QMessageBox::YesToAll;
    }

private:
    bool several_;
    // Starting with No means that neither shortcut in Replace applies before the first real
    // answer.
    QMessageBox::StandardButton last_ = QMessageBox::No;
};

// A profile fits a device of the same model code. Two different codes also fit when both lie below
// kKeldModelP610, so the older models can exchange profiles while P610 and Z610 accept only their
// own.
bool Fits(const KeldDev& profile, const KeldDev& device) {
    const std::uint32_t a = profile.GetModelCode();
    const std::uint32_t b = device.GetModelCode();
    return a == b || (a < kKeldModelP610 && b < kKeldModelP610);
}

template <typename Dialog>
void PushThroughSettingsDialog(QWidget* parent, KeldDev* profile, KeldDev* device, const QList<int>& groups) {
    // Never shown: it reads the device's current settings and sends the
    // chosen parts of the profile over them.
    auto dialog = std::make_unique<Dialog>(parent);
    // If the current settings cannot be loaded, nothing is sent and the device keeps what it has.
    if (dialog->LoadSettings(device, nullptr)) dialog->ApplyProfile(profile, groups);
}

}  // namespace

void DeviceConfigurationActions::ResetDevices(QWidget* parent, const QList<KeldDev*>& devices) {
    DeviceQuestion question(parent, devices.size());
    for (KeldDev* device : devices) {
        if (!device || !device->IsLive()) continue;
        const Answer answer = question.Ask(Tr("Reset device %1?").arg(device->GetName()));
        if (answer == Answer::kStop) return;
        if (answer == Answer::kSkip) continue;
        sockaddr_in address{};
        // A device without an address is passed over silently, after its question was already
        // answered.
        if (!device->GetAddress(address)) continue;
        auto sender = std::make_unique<Sender>(parent);
        // A fresh Sender is made for each device, so every run holds just this one address.
        sender->AddDevice(&address, true);
        sender->resetAfterJob = true;
        sender->Execute();
    }
}

bool DeviceConfigurationActions::ReadSettings(KeldDev& device) {
    auto fail = [&](const char* message) {
        // Clearing the live flag is what keeps a half-read device out of the store phase, since
        // StoreProfiles skips devices that are not live.
        device.SetLive(false);
        ConsoleBox::Critical(main_window_, Tr(message));
        return false;
    };
    // The video mode list is read for every model; the further requests depend on the model code,
    // and older models need none. The first failure ends the reading.
    if (!device.FetchProfiles()) return fail("Failed to get device settings (video mode list).");
    if (device.GetModelCode() == kKeldModelP610) {
        if (device.IsNewStyleP610() && !device.FetchConfig()) return fail("Failed to get device settings.");
        if (!device.QueryServerGroups()) return fail("Failed to get device settings (server list).");
    } else if (device.GetModelCode() == kKeldModelZ610) {
        if (!device.FetchExtendedConfig()) return fail("Failed to get device settings.");
        if (!device.QueryServerGroups()) return fail("Failed to get device settings (server list).");
    }
    return true;
}

void DeviceConfigurationActions::StoreConfigurationProfile(const QList<KeldDev*>& devices) {
    // The result of ReadSettings can be ignored here because a failure has already marked the
    // device as not live. All devices are read before the first store question appears.
    for (KeldDev* device : devices)
        if (device && device->IsLive()) ReadSettings(*device);
    StoreProfiles(devices);
}

void DeviceConfigurationActions::StoreProfiles(const QList<KeldDev*>& devices) {
    if (!profiles_) return;
    DeviceQuestion question(main_window_, devices.size());
    ReplaceQuestion replace(devices.size());
    bool stored = false;
    for (KeldDev* device : devices) {
        if (!device || !device->IsLive()) continue;
        const Answer answer = question.Ask(Tr("Store configuration profile for device %1?").arg(device->GetName()));
        // Leaves the loop without returning, so profiles added before the stop are still saved
        // below.
        if (answer == Answer::kStop) break;
        if (answer == Answer::kSkip) continue;
        // A profile is looked up by the device's name. Declining the replacement skips this device
        // only, and the loop goes on with the next.
        if (KeldDev* existing = profiles_->FindProfile(device->GetName()))
            if (!replace.Replace(existing->GetName())) continue;
        profiles_->AddProfile(device);
        stored = true;
    }
    if (!stored) return;
    // Saving must come before loading, or the reload would not see the profiles just added. With
    // nothing stored, all three steps are skipped.
    profiles_->SaveProfiles();
    profiles_->LoadProfiles();
    profiles_->Refresh();
}

void DeviceConfigurationActions::PushProfile(QWidget* parent, KeldDev* profile, KeldDev* device,
                                             const QList<int>& groups) {
    // A P610 that is not new-style fails this test and the Z610 test below, so it takes the path
    // for older devices.
    if (device->GetModelCode() == kKeldModelP610 && device->IsNewStyleP610()) {
        PushThroughSettingsDialog<P610Settings>(parent, profile, device, groups);
        return;
    }
    if (device->GetModelCode() == kKeldModelZ610) {
        PushThroughSettingsDialog<Z610Settings>(parent, profile, device, groups);
        return;
    }
    // Older devices take the profile's connections and auto-connect choice
    // whatever groups were chosen.
    for (int slot = 0; slot < 3; ++slot) {
        KeldProfile* connection = nullptr;
        // A slot that is missing or null in the profile is left out, so the device keeps its own
        // connection there.
        if (profile->GetProfile(slot, connection) && connection) device->SetProfile(*connection);
    }
    device->SetAutoConnect(profile->GetAutoConnect());
    auto dialog = std::make_unique<KeldConSettingsDlg>(parent, device, nullptr);
    // The connections and the auto-connect choice must be set on the device record first, since
    // this dialog is given nothing but the device to work from.
    dialog->ApplyToDevice();
}

void DeviceConfigurationActions::ApplyConfigurationProfile(QWidget* parent, KeldDev* profile,
                                                           const QList<KeldDev*>& devices) {
    if (!profile) return;
    QList<int> groups;
    {
        // The inner block destroys the selector before any question appears; only the copied list
        // of groups outlives it.
        auto selector = std::make_unique<ProfileParameterSelector>(parent);
        if (selector->exec() != QDialog::Accepted) return;
        groups = selector->selected;
    }
    if (groups.isEmpty()) {
        ConsoleBox::Warning(main_window_, Tr("You must select at least one parameter to push."));
        return;
    }
    // The profile's name may be renamed by an edit while this runs: keep it.
    profile->AddRef();
    DeviceQuestion question(parent, devices.size());
    for (KeldDev* device : devices) {
        if (!device) continue;
        // Rich text on purpose (the names in bold); both names are escaped.
        const Answer answer =
            question.Ask(Tr("Do you want to apply profile <b>%1</b> to device <b>%2</b>?")
                             .arg(profile->GetName().toHtmlEscaped(), device->GetName().toHtmlEscaped()),
                         true);
        // Once AddRef has run, the loop may be left only by break: a return here would skip the
        // Release at the end and leak the reference.
        if (answer == Answer::kStop) break;
        if (answer == Answer::kSkip) continue;
        if (!Fits(*profile, *device)) {
            ConsoleBox::Warning(
                main_window_,
                Tr("Profile %1 cannot be applied to device %2").arg(profile->GetName(), device->GetName()));
            continue;
        }
        // Asked last, so no password is requested for a device that was declined or does not fit.
        if (!DevicePasswordGiven(parent, *device, main_window_)) continue;
        PushProfile(parent, profile, device, groups);
    }
    profile->Release();
}

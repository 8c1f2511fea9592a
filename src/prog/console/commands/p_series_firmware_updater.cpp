/*
 * Collects the administrator's choice of firmware in a dialog, packs it into one fixed-size
 * command payload and sends that to the selected devices one after another. The constructor
 * reduces the devices to a common model code, which later decides what the file selector offers.
 * Accepting blocks the dialog while each device is served by a Sender of its own, then closes it
 * whatever the outcomes were.
 */
#include "console/commands/p_series_firmware_updater.h"

#include "clientlib/qt/device_record.h"
#include "clientlib/qt/profile_text.h"
#include "console/commands/sender.h"
#include "console/core/password_wipe.h"

#include <unistd.h>

#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>

#include <array>

namespace {

// One poll for the answer to the hello and one for the answer to the command.
constexpr int kSyncPolls = 2;
constexpr std::size_t kHostNameBuffer = 257;

}  // namespace

FirmwareCommand BuildFirmwareCommand(bool latest, const QString& host, const QString& user, const QString& password,
                                     const QString& file) {
    FirmwareCommand built;
    // A view into built.payload, so the fields are written straight into the object that is
    // returned.
    const std::span<std::uint8_t> payload = built.payload.Units();
    // In place, so no other copy of the password is made.
    const auto put = [&](std::size_t index, const QString& text) {
        // With 64-byte fields the host starts at byte 0, the user at 64, the password at 128 and
        // the file at 192.
        qstring_to_field(text, reinterpret_cast<char*>(payload.data() + index * kKeldCommandFieldSize),
                         kKeldCommandFieldSize);
    };
    if (latest) {
        built.command = kKeldTypeUpdateLatest;
        put(0, "Latest");
        return built;
    }
    built.command = kKeldTypeUpdateFromHost;
    put(0, host.trimmed());
    put(1, user.trimmed());
    put(2, password);
    put(3, file.trimmed());
    return built;
}

QString ConsoleHostName() {
    std::array<char, kHostNameBuffer> name{};
    // One byte is held back and zeroed below, since a truncated name need not be terminated.
    if (gethostname(name.data(), name.size() - 1) != 0) return QString();
    name.back() = '\0';
    return QString::fromLocal8Bit(name.data());
}

PSeriesFirmwareUpdater::PSeriesFirmwareUpdater(QWidget* parent, const QList<KeldDev*>& devices,
                                               const QString& boot_folder)
    : QDialog(parent), devices_(devices), boot_folder_(boot_folder) {
    ui.setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    ui.radioButtonLatestFirmware->setChecked(true);
    ui.groupBoxFirmwareSelection->setEnabled(false);
    // Models 300 and 300 give 300, while 300 and 430 give -1. An empty list keeps the initial -1.
    for (qsizetype at = 0; at < devices_.size(); ++at) {
        const int model = static_cast<int>(devices_.at(at)->GetModelCode());
        if (at == 0) {
            model_code_ = model;
        } else if (model != model_code_) {
            model_code_ = -1;
            break;
        }
    }
    // The clicked signal comes from the user, not from setChecked, which is why the group box had
    // to be disabled by hand above.
    connect(ui.radioButtonLatestFirmware, &QRadioButton::clicked, this, &PSeriesFirmwareUpdater::OnLatestFirmware);
    connect(ui.radioButtonSelectedFirmware, &QRadioButton::clicked, this, &PSeriesFirmwareUpdater::OnSelectedFirmware);
    connect(ui.pushButtonSelect, &QPushButton::clicked, this, &PSeriesFirmwareUpdater::OnSelectFile);
    connect(ui.buttonBox, &QDialogButtonBox::accepted, this, &PSeriesFirmwareUpdater::OnAccept);
    connect(ui.buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Runs before the base class deletes the child widgets, so the line edit still exists here.
PSeriesFirmwareUpdater::~PSeriesFirmwareUpdater() { WipeLineEdit(ui.lineEditPassword); }

void PSeriesFirmwareUpdater::OnLatestFirmware() { ui.groupBoxFirmwareSelection->setEnabled(false); }

void PSeriesFirmwareUpdater::OnSelectedFirmware() { ui.groupBoxFirmwareSelection->setEnabled(true); }

// Fills only the file field, as "host//file"; the host name field is left as it is. The mixed code
// -1 makes the selector warn and offer nothing.
void PSeriesFirmwareUpdater::OnSelectFile() {
    FirmwareFileSelector selector(this, model_code_, boot_folder_);
    if (selector.exec() != QDialog::Accepted || selector.ChosenFile().isEmpty()) return;
    // The field's own limit keeps at most its 64 characters.
    ui.lineEditFileName->setText(QString("%1//%2").arg(ConsoleHostName(), selector.ChosenFile()));
}

void PSeriesFirmwareUpdater::OnAccept() {
    const FirmwareCommand built =
        BuildFirmwareCommand(ui.radioButtonLatestFirmware->isChecked(), ui.lineEditHostName->text(),
                             ui.lineEditUserName->text(), ui.lineEditPassword->text(), ui.lineEditFileName->text());
    const std::span<const std::uint8_t, kKeldCommandPayloadSize> payload(built.payload.Data(), kKeldCommandPayloadSize);
    // A silent device holds the loop for about a second, one that falls silent after the hello for
    // up to two waits. A failure does not stop the devices after it.
    for (KeldDev* device : devices_) {
        sockaddr_in address{};
        device->GetAddress(address);
        // A finished command closes the Sender's socket and drops whatever is still queued, so one
        // Sender cannot serve several devices.
        Sender sender(this);
        sender.sendCommand = true;
        sender.AddDevice(&address, false)->SetCommand(built.command, payload);
        // The result is not used: the Sender has told the administrator.
        sender.ExecuteSynchronously(kSyncPolls);
    }
    accept();
}

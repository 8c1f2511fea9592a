/*
 * Shows a device or stored profile as titled rows in a tree and opens the dialogs that change it.
 * FillPages builds the tree from the record, and Refresh rebuilds it after a change. The network
 * and password handlers follow one path: run a dialog, compare its result with the record, send a
 * request through SendSetInfo, and update the record only once the send succeeded.
 */
#include "console/older_devices/keld_info.h"

#include "byteorder/little_endian.h"
#include "clientlib/keld_requests.h"
#include "clientlib/qt/device_record.h"
#include "console/commands/sender.h"
#include "console/core/console_routines.h"
#include "console/core/device_columns.h"
#include "console/core/hv_custom_event.h"
#include "console/core/request_sequence.h"
#include "console/dialogs/set_password_dlg.h"
#include "console/older_devices/keld_con_settings_dlg.h"
#include "console/older_devices/keld_net_settings_dlg.h"
#include "console/older_devices/view_item_delegate.h"
#include "sys/wiped_buffer.h"

#include <QCoreApplication>
#include <QPushButton>

#include <memory>

namespace {

constexpr int kProfileSlots = 3;
// The connection number, counted from 1, is added to a row id from this bit up: row 0x10000010 of
// the second connection becomes 0x10020010.
constexpr int kProfileNumberShift = 16;

enum ConnectionRow : int {
    kRowConnectionName = 0x10000010,
    kRowConnectionStatus = 0x10000020,
    kRowServerAddress = 0x10000030,
    kRowUserName = 0x10000050,
    kRowApplicationAutoStart = 0x10000080,
    kRowApplicationName = 0x10000090,
    kRowApplicationDirectory = 0x100000A0,
    kRowVideoMode = 0x100000B0,
};

// Names the translation context by hand, as a free function has no tr of its own.
QString Tr(const char* text) { return QCoreApplication::translate("KeldInfo", text); }

// Reads a 32-bit little-endian word from the raw info reply, whatever the host's byte order. The
// offset has to leave four bytes within the reply.
std::uint32_t InfoWord(const KeldDev& device, std::size_t offset) {
    return byteorder::load_le32(device.GetInfo().data() + offset);
}

// The rows a connection group shows for `profile`.
QList<int> ConnectionRows(const KeldProfile& profile) {
    // The order here is the order on screen. A disabled connection stops after two rows, an
    // enabled desktop connection has six, and one that starts a program has eight.
    QList<int> rows{kRowConnectionName, kRowConnectionStatus};
    if (!profile.IsEnabled()) return rows;
    rows << kRowServerAddress << kRowUserName << kRowApplicationAutoStart;
    if (profile.desktop == 0) rows << kRowApplicationName << kRowApplicationDirectory;
    rows << kRowVideoMode;
    return rows;
}

}  // namespace

KeldInfo::KeldInfo(QWidget* parent, KeldDev* device, IProfileStore* profile_view)
    : QDialog(parent), profile_view_(profile_view) {
    LoadConsoleImages();
    ui.setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    delegate_ = new ViewItemDelegate(ui.treeWidgetInfo);
    ui.treeWidgetInfo->setItemDelegate(delegate_);
    ui.treeWidgetInfo->header()->hide();
    if (device) {
        // The mode decides which pages there are, so this comes before FillPages, which walks
        // them. Profile mode also hides the two buttons whose handlers send requests to a device.
        if (profile_view_) {
            setWindowTitle(tr("Profile Overview"));
            ui.pushButtonNetworkSettings->hide();
            ui.pushButtonSetupPassword->hide();
            pages_ = {kPageProfileInformation};
        } else {
            pages_ = {kPageDeviceInformation, kPageFirmware, kPageNetworkSettings, kPagePasswordSettings,
                      kPageConnection};
        }
        device_ = device;
        device_->AddRef();
        FillPages();
    }
    connect(ui.pushButtonConnectionSettings, &QPushButton::clicked, this, &KeldInfo::OnConnectionSettings);
    connect(ui.pushButtonNetworkSettings, &QPushButton::clicked, this, &KeldInfo::OnNetworkSettings);
    connect(ui.pushButtonSetupPassword, &QPushButton::clicked, this, &KeldInfo::OnSetupPassword);
}

KeldInfo::~KeldInfo() {
    ui.treeWidgetInfo->clear();
    // The view does not take ownership of its delegate, so the delegate is detached first and then
    // deleted here.
    ui.treeWidgetInfo->setItemDelegate(nullptr);
    delete delegate_;
    if (device_) device_->Release();
}

QString KeldInfo::PageTitle(int page) {
    switch (page) {
    case kPageDeviceInformation: return Tr("Device Information");
    case kPageFirmware: return Tr("Firmware");
    case kPageNetworkSettings: return Tr("Network Settings");
    case kPagePasswordSettings: return Tr("Password Settings");
    case kPageProfileInformation: return Tr("Profile Information");
    case kPageConnection: return Tr("Connection");
    default: return {};
    }
}

void KeldInfo::AddGroupRow(const QString& title) {
    auto* row = new QTreeWidgetItem(kOverviewGroupRow);
    row->setText(0, title);
    ui.treeWidgetInfo->addTopLevelItem(row);
}

void KeldInfo::AddValueRow(int row_id, const QString& title) {
    // Starts empty, so a row for which the device writes no text still appears, with a blank
    // value. device_ has to be set, which FillPages checks.
    QString value;
    device_->ColumnText(row_id, value);
    auto* row = new QTreeWidgetItem(kOverviewValueRow);
    row->setText(0, title);
    row->setText(1, value);
    ui.treeWidgetInfo->addTopLevelItem(row);
}

void KeldInfo::FillPages() {
    if (!device_) return;
    const bool window_shown = device_->IsConnectionWindowShown();
    for (const int page : pages_) {
        AddGroupRow(PageTitle(page));
        QList<std::uint32_t> rows;
        if (profile_view_) {
            rows << kColumnProfileName;
        } else {
            // A column id carries its page in the upper 16 bits: an id of 0x00020030 would belong
            // to page 2.
            for (const std::uint32_t id : DeviceListColumnIds())
                if (static_cast<int>(id >> 16) == page) rows << id;
        }
        for (const std::uint32_t id : rows) {
            // While the connection window is not shown, the connection page keeps only its state
            // row.
            if (page == kPageConnection && id != kColumnConnectionState && !window_shown) continue;
            AddValueRow(static_cast<int>(id), DeviceColumnName(id));
        }
    }
    // The connection groups follow the pages in both modes. An absent slot is skipped without
    // renumbering the others, so slot 2 uses number 3 even when it is the only one.
    for (int index = 0; index < kProfileSlots; ++index) {
        KeldProfile* profile = nullptr;
        if (!device_->GetProfile(index, profile)) continue;
        const QString name = profile->Name;
        AddGroupRow(name.isEmpty() ? Tr("Server Settings") : Tr("Server Settings") + " - " + name);
        // The title is the same for each connection and is looked up by the plain row id; the
        // value needs the id with the connection number added.
        for (const int row : ConnectionRows(*profile))
            AddValueRow(row + ((index + 1) << kProfileNumberShift), DeviceColumnName(static_cast<std::uint32_t>(row)));
    }
    for (int column = 0; column < ui.treeWidgetInfo->columnCount(); ++column)
        ui.treeWidgetInfo->resizeColumnToContents(column);
}

// Rebuilds the whole tree because the set of rows depends on the record: enabling a connection,
// for example, adds rows. The parent is told so that it can follow the change.
void KeldInfo::Refresh() {
    ui.treeWidgetInfo->clear();
    FillPages();
    if (parent()) SendDeviceChanged(parent(), device_);
}

void KeldInfo::customEvent(QEvent* event) {
    if (event->type() != CommandEventType(ConsoleCommand::kDeviceChanged)) return;
    // The payload is compared as a pointer, so a notice about another device causes no rebuild.
    if (static_cast<HvCustomEvent*>(event)->Payload() == device_) Refresh();
}

void KeldInfo::OnConnectionSettings() {
    auto dialog = std::make_unique<KeldConSettingsDlg>(this, device_, profile_view_);
    // The result is not needed: the dialog commits to the record itself and notifies this one as
    // its parent, which leads to Refresh through customEvent.
    dialog->exec();
}

// Sends one set request to the device; true only if it was built, queued and executed. device_ has
// to be set.
bool KeldInfo::SendSetInfo(const KeldSetInfoFields& fields) {
    std::optional<KeldDatagram> request =
        keld_build_set_info(static_cast<std::uint16_t>(NextRequestSequence()), device_->GetIdentity(), fields);
    if (!request) return false;
    auto sender = std::make_unique<Sender>(this);
    sockaddr_in address{};
    // The condition fills address before the pointer to it is used; when no address is known, the
    // job gets null instead of a zeroed one.
    SenderJob* job = sender->AddDevice(device_->GetAddress(address) ? &address : nullptr, true);
    const bool queued = job->AddRequest(*request);
    // The request can carry the setup password, so its bytes are wiped, but only after AddRequest
    // has read them.
    wipe_bytes(request->data(), request->size());
    return queued && sender->Execute();
}

void KeldInfo::OnNetworkSettings() {
    if (!device_) return;
    auto dialog = std::make_unique<KeldNetSettingsDlg>(this, device_);
    if (dialog->exec() != QDialog::Accepted) return;
    const bool was_dynamic = InfoWord(*device_, offsetof(KeldInfoReply, address_mode)) != 0;
    const std::uint32_t old_static = InfoWord(*device_, offsetof(KeldInfoReply, static_address));
    const std::uint32_t old_gateway = InfoWord(*device_, offsetof(KeldInfoReply, gateway_address));
    const bool dynamic = dialog->DynamicAddress();
    std::uint32_t static_address = dialog->StaticAddress();
    std::uint32_t gateway = dialog->GatewayAddress();
    // The static values count only when the address is not dynamic. A new gateway with dynamic
    // addressing before and after sends nothing; with static addressing before and after it is
    // sent.
    if (dynamic == was_dynamic && (dynamic || (static_address == old_static && gateway == old_gateway))) return;

    KeldSetInfoFields fields;
    fields.field_mask = kKeldSetAddresses;
    fields.static_address = static_address;
    fields.gateway_address = gateway;
    fields.dynamic_address = dynamic ? 1 : 0;
    // On failure the record and the rows keep the old values, so the tree does not show settings
    // the device has not taken.
    if (!SendSetInfo(fields)) return;
    const std::uint8_t mode = dynamic ? 1 : 0;
    device_->SetNetworkSettings(&mode, &static_address, &gateway);
    Refresh();
}

void KeldInfo::OnSetupPassword() {
    if (!device_) return;
    auto dialog = std::make_unique<SetPasswordDlg>(this, device_, false);
    if (dialog->exec() != QDialog::Accepted) return;
    const bool enable = dialog->ui.checkBoxEnablePassword->isChecked();
    // The flag in the reply is inverted: 0 means protection is on. If it was off and stays off,
    // the password is not compared and nothing is sent.
    const bool was_on = InfoWord(*device_, offsetof(KeldInfoReply, protection_off)) == 0;
    // Compared without keeping a copy, so the dialog can wipe its entry.
    if (enable == was_on && (!enable || dialog->ui.lineEditPassword1->text() == device_->GetPassword())) return;

    KeldSetInfoFields fields;
    fields.field_mask = kKeldSetProtection | kKeldSetPassword;
    fields.protection_off = enable ? 0 : 1;
    fields.setup_password = dialog->GetSetupPassword();
    const bool sent = SendSetInfo(fields);
    if (sent) {
        // The record takes the opposite sense to the request: switching protection on gives 1 here
        // and 0 in protection_off.
        const std::uint32_t protect = enable ? 1 : 0;
        device_->SetPasswordSettings(&protect, fields.setup_password.data(), nullptr);
    }
    // Wiped whether or not the send succeeded, but after the record has been given the password.
    wipe_bytes(fields.setup_password.data(), fields.setup_password.size());
    if (sent) Refresh();
}

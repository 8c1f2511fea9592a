/*
 * Turns a device record into what a tree row shows: icon, enabled state, cell texts and colours. A
 * row takes its reference on the record when it is built and gives it back when it is destroyed,
 * so the record stays valid for as long as the row exists. Fill walks the page's shared column
 * list and passes each cell to FillDeviceCell, with the newest version only where the row's class
 * compares it.
 */
#include "console/devices/device_list_items.h"

#include "byteorder/little_endian.h"
#include "clientlib/keld_records.h"
#include "clientlib/qt/device_record.h"
#include "console/core/natural_less_than.h"

#include <QIcon>

#include <cstddef>

namespace {

constexpr int kScreenOff = 1;
constexpr int kScreenLogin = 3;

// Reads four bytes at a byte offset of the info reply as a little-endian number, so the result
// does not depend on the host's byte order.
std::uint32_t InfoWordOf(const KeldDev& record, std::size_t offset) {
    const auto info = record.GetInfo();
    return byteorder::load_le32(info.data() + offset);
}

}  // namespace

std::uint32_t HeadNumberOf(const KeldDev& record) { return InfoWordOf(record, offsetof(KeldInfoReply, head_number)); }

bool SameIdentityWords(const KeldDev& a, const KeldDev& b) {
    const KeldIdentityWords a_words = a.GetIdentity();
    const KeldIdentityWords b_words = b.GetIdentity();
    return a_words.word1 == b_words.word1 && a_words.word2 == b_words.word2;
}

void FillDeviceCell(QTreeWidgetItem& row, int index, std::uint32_t id, const KeldDev& record,
                    const DeviceVersion* newest) {
    QString text;
    record.ColumnText(static_cast<int>(id), text);
    // Device texts are plain item texts: a tree item never renders markup.
    row.setText(index, text);
    const bool enabled = record.IsLive();
    // An older build is red on a live device and dark red otherwise; one that is not older is
    // black or dark grey. With a null `newest` the version cell keeps the colour it had.
    if (id == kColumnVersion && newest) {
        const bool older = IsOlderVersion(VersionOfBuild(record.GetBuildNumber()), *newest);
        const QColor colour = older ? (enabled ? Qt::red : Qt::darkRed) : (enabled ? Qt::black : Qt::darkGray);
        row.setForeground(index, colour);
    } else if (id == kColumnStaticIp || id == kColumnGatewayIp) {
        // An address mode of 0 counts as static. Only a live device with static addressing gets
        // black; addresses obtained otherwise look grey even while the device is live.
        const bool static_addressing = InfoWordOf(record, offsetof(KeldInfoReply, address_mode)) == 0;
        row.setForeground(index, enabled && static_addressing ? Qt::black : Qt::darkGray);
    }
}

DeviceListItem::DeviceListItem(KeldDev* record, const QList<DeviceListColumn>* columns)
    : QTreeWidgetItem(0), record_(record), columns_(columns) {
    record_->AddRef();
}

DeviceListItem::~DeviceListItem() { record_->Release(); }

void DeviceListItem::Fill(const DeviceVersion& newest) {
    const int screen = record_->GetScreenState();
    setIcon(0, QIcon(screen == kScreenOff     ? ":/images/monitoroff.png"
                     : screen == kScreenLogin ? ":/images/login.png"
                                              : ":/images/monitoron.png"));
    setDisabled(!record_->IsLive());
    const DeviceVersion* compared = ComparesVersion() ? &newest : nullptr;
    for (int index = 0; index < columns_->size(); ++index)
        FillDeviceCell(*this, index, (*columns_)[index].id, *record_, compared);
}

bool DeviceListItem::operator<(const QTreeWidgetItem& other) const {
    // The sort column can be -1, and a row outside a tree has none at all; both cases compare
    // column 0.
    const int column = treeWidget() ? qMax(0, treeWidget()->sortColumn()) : 0;
    return NaturalLessThan(text(column), other.text(column));
}

bool PSeriesDeviceListItem::ComparesVersion() const { return Record()->GetModelCode() == kKeldModelP610; }

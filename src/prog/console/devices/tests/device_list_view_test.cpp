// The device list pages on the offscreen platform, fed as in the console:
// the real Locator makes records of simulated devices' information replies
// and its device callback posts them to the page of their family.
#include "clientlib/qt/device_record.h"
#include "clientlib/qt/locator.h"
#include "console/core/device_group.h"
#include "console/core/hv_custom_event.h"
#include "console/devices/device_list_items.h"
#include "console/devices/ever_located_devices.h"
#include "console/devices/p_series_device_list_view.h"
#include "console/devices/z_series_device_list_view.h"
#include "console_test_app.h"
#include "sim_records.h"
#include "sys/locked_list.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QTreeWidget>

#include <arpa/inet.h>

#include <memory>

namespace {

constexpr int kNameColumn = 0;
constexpr int kUserColumn = 1;
constexpr int kSessionColumn = 2;
constexpr int kSerialColumn = 3;
constexpr int kVersionColumn = 5;

// Records are reference counted, so a unique_ptr has to give its reference back through Release().
// Deleting the record would pull it from under a page that still holds it.
struct ReleaseRecord {
    void operator()(KeldDev* record) const { record->Release(); }
};
using RecordPtr = std::unique_ptr<KeldDev, ReleaseRecord>;

// Makes a record without going through the Locator. The reference that comes with it belongs to
// the test and is dropped at the end of the scope, so a page that wants the record longer must
// hold its own.
RecordPtr LooseRecord(const devsim::SimDevice& device, std::uint32_t head) {
    return RecordPtr(SimRecord(device, head));
}

// Reads one column of the child rows in child order and keeps empty texts, so comparing the result
// with a list checks the number and order of the children as well.
QStringList ColumnTexts(const QTreeWidgetItem* row, int column) {
    QStringList texts;
    for (int index = 0; index < row->childCount(); ++index) texts << row->child(index)->text(column);
    return texts;
}

class DeviceListPages : public testing::Test {
protected:
    // The application object has to exist before the pages, which are widgets. The callback may be
    // installed before the pages because it looks up p_ and z_ when an event comes, not when it is
    // set.
    void SetUp() override {
        ConsoleTestApp();
        locator_ = new Locator;
        // Sorts records by model code: a Z610 goes to the Z-series page and any other model to the
        // P-series page. A new device becomes kDeviceFound, and any other Locator event becomes
        // kDeviceUpdated.
        locator_->SetDeviceCallback([this](int event, KeldDev* record) {
            DeviceListView* page =
                record->GetModelCode() == kKeldModelZ610 ? static_cast<DeviceListView*>(z_.get()) : p_.get();
            // The event is queued, so the rows change when posted events are next sent and not
            // inside the Locator's call.
            PostDeviceEvent(page,
                            event == kLocatorNewDevice ? ConsoleCommand::kDeviceFound : ConsoleCommand::kDeviceUpdated,
                            record);
        });
        p_ = std::make_unique<PSeriesDeviceListView>(locator_);
        z_ = std::make_unique<ZSeriesDeviceListView>(locator_);
        // The casts give the braced list one element type; the two page classes would not deduce
        // to a common one.
        for (DeviceListView* page : {static_cast<DeviceListView*>(p_.get()), static_cast<DeviceListView*>(z_.get())}) {
            page->SetRememberedDevices(&remembered_);
            // The refresher is replaced by a counter shared by both pages, so a test can tell how
            // often a page wanted a device asked again.
            page->SetInfoRefresher([this](KeldDev*) { ++refreshes_; });
        }
        // The pages keep a pointer to these members. A test can therefore assign a new version
        // after SetUp and see it used at the next device event.
        p_->SetNewestVersion(&newest_p610_);
        z_->SetNewestVersion(&newest_z610_);
    }

    // The callback goes first because it captures this fixture and reaches into the pages. The
    // pages go before the Locator's reference is released, since they were built on it.
    void TearDown() override {
        locator_->SetDeviceCallback({});
        p_.reset();
        z_.reset();
        locator_->Release();
    }

    // One information reply reaches the Locator; its event is handled.
    void Answer(const devsim::SimDevice& device, std::uint32_t head = 0) {
        locator_->OnDeviceReply(InfoOf(devsim::sim_info_reply(device, head, 1, std::nullopt)), KeldDevOrigin{});
        // Delivers the event that the callback has just queued, so the row is already in place
        // when Answer returns.
        QCoreApplication::sendPostedEvents();
    }

    // Puts any payload, null included, into an event for a page of the caller's choice. Qt deletes
    // a posted event after delivery, hence the plain new. The payload needs to live just until
    // this returns, because the event is sent here.
    void Post(DeviceListView& page, ConsoleCommand command, void* payload) {
        QCoreApplication::postEvent(&page, new HvCustomEvent(CommandEventType(command), payload));
        QCoreApplication::sendPostedEvents();
    }

    QTreeWidget& PTree() const { return *p_->Tree(); }
    QTreeWidget& ZTree() const { return *z_->Tree(); }

    // The number goes into the address and into the serial and name: P610(3) shows as "device3"
    // with serial 100003. The base addresses differ, so both families can use the same number.
    static devsim::SimDevice P610(unsigned number) { return devsim::sim_p610(inet_addr("10.0.0.1") + number, number); }
    static devsim::SimDevice Z610(unsigned number) { return devsim::sim_z610(inet_addr("10.0.1.1") + number, number); }

    // A raw pointer, because the Locator is reference counted; TearDown releases it.
    Locator* locator_ = nullptr;
    EverLocatedDevices remembered_;
    DeviceVersion newest_p610_;
    DeviceVersion newest_z610_;
    int refreshes_ = 0;
    // Held by pointer so that TearDown can destroy the pages ahead of the Locator.
    std::unique_ptr<PSeriesDeviceListView> p_;
    std::unique_ptr<ZSeriesDeviceListView> z_;
};

TEST_F(DeviceListPages, ThreeP610sGiveThreeRowsAndASecondRecordOfOneAddsNone) {
    // The answers come out of numerical order, so finding device3 in row 0 shows that rows stand
    // in order of arrival until a sort is asked for.
    for (unsigned number : {3u, 1u, 2u}) Answer(P610(number));
    ASSERT_EQ(PTree().topLevelItemCount(), 3);
    EXPECT_EQ(ZTree().topLevelItemCount(), 0);
    EXPECT_EQ(remembered_.Devices().size(), 3);
    EXPECT_EQ(PTree().topLevelItem(0)->text(kNameColumn), "device3");
    EXPECT_EQ(PTree().topLevelItem(0)->text(kSerialColumn), "100003");
    EXPECT_FALSE(PTree().rootIsDecorated());
    auto* first_row = static_cast<DeviceListItem*>(PTree().topLevelItem(0));
    // Kept for a pointer comparison later: an equal text would not prove that the row still holds
    // the same record object.
    KeldDev* held = first_row->Record();

    // Another record object of device 3, under a new name: the row stays
    // and is refilled from the record it holds.
    devsim::SimDevice renamed = P610(3);
    renamed.name = "renamed";
    RecordPtr other = LooseRecord(renamed, 0);
    // Goes straight to the page and past the Locator, so the page alone decides what to do with a
    // second object of a known device.
    PostDeviceEvent(p_.get(), ConsoleCommand::kDeviceFound, other.get());
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(PTree().topLevelItemCount(), 3);
    EXPECT_EQ(first_row->Record(), held);
    // The text comes from the held record, so the new name in the other object does not show.
    EXPECT_EQ(first_row->text(kNameColumn), "device3");

    // A record of the other family is not this page's.
    RecordPtr z_head = LooseRecord(Z610(1), 1);
    // The callback would have sent this record to the Z-series page. Posting it by hand makes the
    // P-series page do its own check of the model.
    PostDeviceEvent(p_.get(), ConsoleCommand::kDeviceFound, z_head.get());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(PTree().topLevelItemCount(), 3);

    // The natural order on the sort column.
    p_->CustomSortByColumn(kNameColumn);
    EXPECT_EQ(PTree().topLevelItem(0)->text(kNameColumn), "device1");
    EXPECT_EQ(PTree().topLevelItem(2)->text(kNameColumn), "device3");
}

// Each head answers with a record of its own, and the page gathers them by device under one parent
// row.
TEST_F(DeviceListPages, Z610HeadsInAnyOrderGiveOneDeviceRowWithThreeChildren) {
    const devsim::SimDevice z610 = Z610(7);
    // Head 2 comes first, so the parent row has to be made by whichever head arrives, and the
    // children have to be put in head order afterwards.
    for (std::uint32_t head : {2u, 1u, 3u}) Answer(z610, head);
    ASSERT_EQ(ZTree().topLevelItemCount(), 1);
    QTreeWidgetItem* device_row = ZTree().topLevelItem(0);
    // The item type of a device row carries the serial number, here 100000 + 7.
    EXPECT_EQ(device_row->type(), 100007);
    EXPECT_EQ(device_row->text(kNameColumn), "device7");
    EXPECT_EQ(device_row->text(kSerialColumn), "100007");
    EXPECT_EQ(device_row->text(kUserColumn), "");
    EXPECT_TRUE(device_row->isExpanded());
    // A child's name is the device name with the head number added. Head n stands at child index n
    // - 1, which is why child(1) below is head 2.
    EXPECT_EQ(ColumnTexts(device_row, kNameColumn), (QStringList{"device7-1", "device7-2", "device7-3"}));
    EXPECT_EQ(PTree().topLevelItemCount(), 0);

    // A fourth record of head 2 refills that head's row.
    auto* head2 = static_cast<DeviceListItem*>(device_row->child(1));
    KeldDev* held = head2->Record();
    RecordPtr again = LooseRecord(z610, 2);
    PostDeviceEvent(z_.get(), ConsoleCommand::kDeviceFound, again.get());
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(ZTree().topLevelItemCount(), 1);
    ASSERT_EQ(device_row->childCount(), 3);
    // As on the P-series page, the row keeps its first record object when another one of the same
    // head turns up.
    EXPECT_EQ(static_cast<DeviceListItem*>(device_row->child(1))->Record(), held);

    // A second Z610 is a second device row.
    Answer(Z610(8), 1);
    EXPECT_EQ(ZTree().topLevelItemCount(), 2);
}

TEST_F(DeviceListPages, AGroupHidesTheRowsOfOtherDevicesUntilAllAreShownAgain) {
    for (unsigned number : {1u, 2u, 3u}) Answer(P610(number));
    DeviceGroup group;
    group.Name = "lab";
    group.Description = "<b>Lab</b> devices";
    // Members are serial numbers: devices 1 and 3 belong to the group, and 100002 is left out.
    group.members = {100001, 100003};
    // One call sets the header labels and filters the rows.
    p_->UpdateHeader(&group);
    QStringList shown;
    for (int row = 0; row < PTree().topLevelItemCount(); ++row)
        if (!PTree().topLevelItem(row)->isHidden()) shown << PTree().topLevelItem(row)->text(kNameColumn);
    // Sorted so that the comparison does not depend on the row order.
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"device1", "device3"}));
    // The row of device 2 is hidden but stays in the tree, so it can be shown again without a new
    // reply.
    EXPECT_EQ(PTree().topLevelItemCount(), 3);
    // The administrator's description is shown as it stands.
    QStringList label_texts;
    for (QLabel* label : p_->findChildren<QLabel*>()) {
        // By default a QLabel guesses the format and would render the tags as bold text. Each
        // label on the page has to be set to plain text for the description to appear letter by
        // letter.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        label_texts << label->text();
    }
    EXPECT_TRUE(label_texts.contains("<b>Lab</b> devices"));
    EXPECT_TRUE(label_texts.contains("Client devices - Broadcast search"));

    // A null group stands for all devices and undoes the filter.
    p_->UpdateHeader(nullptr);
    for (int row = 0; row < PTree().topLevelItemCount(); ++row) EXPECT_FALSE(PTree().topLevelItem(row)->isHidden());
    label_texts.clear();
    for (QLabel* label : p_->findChildren<QLabel*>()) label_texts << label->text();
    EXPECT_TRUE(label_texts.contains("All devices:"));
}

TEST_F(DeviceListPages, SessionTableFillsAndClearsTheSessionColumns) {
    for (unsigned number : {1u, 2u}) Answer(P610(number));
    const devsim::SimDevice z610 = Z610(5);
    for (std::uint32_t head : {1u, 2u, 3u}) Answer(z610, head);

    // The second value is the head: 0 for a P610, which has none, and 2 for the middle head of the
    // Z610. The third is the station id and the fourth the session number.
    DeviceSession on_p2{100002, 0, 41, 3, "alice"};
    DeviceSession on_z5_head2{100005, 2, 42, 4, "bob"};
    // The list is given the addresses of the two sessions on the stack, so they must outlive it.
    // They are taken out again below by the same addresses.
    LockedList table;
    locked_list_init(&table);
    locked_list_append(&table, &on_p2);
    locked_list_append(&table, &on_z5_head2);
    // Finds a row by name, as the row order is not what is tested here. It gives null for an
    // unknown name and the callers do not check, so the device must have answered before.
    auto p_row = [&](const QString& name) {
        for (int row = 0; row < PTree().topLevelItemCount(); ++row)
            if (PTree().topLevelItem(row)->text(kNameColumn) == name) return PTree().topLevelItem(row);
        return static_cast<QTreeWidgetItem*>(nullptr);
    };

    // Both pages get the same whole table, and each picks the entries of its own devices.
    Post(*p_, ConsoleCommand::kSessionTable, &table);
    Post(*z_, ConsoleCommand::kSessionTable, &table);
    EXPECT_EQ(p_row("device2")->text(kUserColumn), "alice");
    EXPECT_EQ(p_row("device2")->text(kSessionColumn), "Session 3");
    EXPECT_EQ(p_row("device1")->text(kUserColumn), "");
    const QTreeWidgetItem* z_device = ZTree().topLevelItem(0);
    // The entry for head 2 lands in the middle child alone; its neighbours stay blank.
    EXPECT_EQ(ColumnTexts(z_device, kUserColumn), (QStringList{"", "bob", ""}));
    EXPECT_EQ(ColumnTexts(z_device, kSessionColumn), (QStringList{"", "Session 4", ""}));
    // The session goes into the record as well as into the row, so later refills from the record
    // keep it.
    EXPECT_EQ(static_cast<DeviceListItem*>(z_device->child(1))->Record()->GetStationId(), 42u);
    // Only the changed P-series row asked its device again.
    EXPECT_EQ(refreshes_, 1);

    // The same table again changes nothing and asks no device.
    Post(*p_, ConsoleCommand::kSessionTable, &table);
    EXPECT_EQ(refreshes_, 1);

    // An empty table clears what the rows showed.
    locked_list_remove(&table, &on_p2);
    locked_list_remove(&table, &on_z5_head2);
    // A session that ended is recognised by its missing entry, so the page has to go through its
    // rows even when the table is empty.
    Post(*p_, ConsoleCommand::kSessionTable, &table);
    Post(*z_, ConsoleCommand::kSessionTable, &table);
    EXPECT_EQ(p_row("device2")->text(kUserColumn), "");
    EXPECT_EQ(p_row("device2")->text(kSessionColumn), "");
    EXPECT_EQ(static_cast<DeviceListItem*>(p_row("device2"))->Record()->GetStationId(), 0u);
    EXPECT_EQ(ColumnTexts(z_device, kUserColumn), (QStringList{"", "", ""}));
    // Losing a session clears the row without asking the device, so the count stays at the one
    // from the first table.
    EXPECT_EQ(refreshes_, 1);
    // The pages read the table while they handle the event, so it is destroyed after the last one
    // has been sent.
    locked_list_destroy(&table);
}

TEST_F(DeviceListPages, NullRecordsAndOtherEventsDoNothing) {
    Answer(P610(1));
    for (ConsoleCommand command : {ConsoleCommand::kDeviceFound, ConsoleCommand::kDeviceUpdated,
                                   ConsoleCommand::kDeviceChanged, ConsoleCommand::kSenderNotifyStep}) {
        Post(*p_, command, nullptr);
        Post(*z_, command, nullptr);
    }
    // This path does not use the queue: the page has handled the change when the call returns, and
    // no posted events need sending.
    SendDeviceChanged(p_.get(), nullptr);
    EXPECT_EQ(PTree().topLevelItemCount(), 1);
    EXPECT_EQ(ZTree().topLevelItemCount(), 0);
    // The null records must not reach the remembered list either, which holds just the one device
    // that answered.
    EXPECT_EQ(remembered_.Devices().size(), 1);
}

// 1123 on one head refills the device's other heads from the Locator.
TEST_F(DeviceListPages, AChangedZ610HeadRefillsItsDevice) {
    const devsim::SimDevice z610 = Z610(4);
    for (std::uint32_t head : {1u, 2u, 3u}) Answer(z610, head);
    QList<KeldDev*> held;
    locator_->AppendDevices(held);
    // Writing the session into the records raises no event, so the rows still show the old blank
    // texts at this point.
    for (KeldDev* record : held) record->SetSession("carol", "Session 9", 9);
    // The page is told of one record. The other two rows can show "carol" only if the page fetched
    // their records itself.
    SendDeviceChanged(z_.get(), held.first());
    EXPECT_EQ(ColumnTexts(ZTree().topLevelItem(0), kUserColumn), (QStringList{"carol", "carol", "carol"}));
}

// Two facts pick the colour of the version: older and live is red, older and not live dark red,
// current and live black, and not live without being older dark gray.
TEST_F(DeviceListPages, ADeviceThatStopsAnsweringKeepsItsRowDisabledWithItsOldVersionInDarkRed) {
    newest_p610_ = {9, 0, 0};
    newest_z610_ = {9, 0, 0};
    devsim::SimDevice current = P610(2);
    // Build 90000 does not count as older than 9.0.0, so this device stays black while device 1,
    // with the simulator's own build, turns red.
    current.build_number = 90000;
    for (const devsim::SimDevice& device : {P610(1), current}) Answer(device);
    Answer(Z610(3), 1);

    auto* old_row = static_cast<DeviceListItem*>(PTree().topLevelItem(0));
    ASSERT_EQ(old_row->text(kNameColumn), "device1");
    EXPECT_EQ(old_row->foreground(kVersionColumn).color(), QColor(Qt::red));
    EXPECT_EQ(PTree().topLevelItem(1)->foreground(kVersionColumn).color(), QColor(Qt::black));

    // Changes the record the row holds. The row follows when the update event below is handled.
    old_row->Record()->SetLive(false);
    PostDeviceEvent(p_.get(), ConsoleCommand::kDeviceUpdated, old_row->Record());
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(PTree().topLevelItemCount(), 2);
    EXPECT_TRUE(old_row->isDisabled());
    EXPECT_EQ(old_row->foreground(kVersionColumn).color(), QColor(Qt::darkRed));
    // QIcon has no equality operator, so the icons are compared as rendered 16-pixel images.
    EXPECT_EQ(old_row->icon(kNameColumn).pixmap(16).toImage(), QIcon(":/images/monitoroff.png").pixmap(16).toImage());

    // The Z610's device row and head row alike.
    QTreeWidgetItem* z_device = ZTree().topLevelItem(0);
    auto* z_head = static_cast<DeviceListItem*>(z_device->child(0));
    EXPECT_EQ(z_device->foreground(kVersionColumn).color(), QColor(Qt::red));
    // This is the one head of the Z610 that has answered, so the device row above it goes offline
    // along with it.
    z_head->Record()->SetLive(false);
    PostDeviceEvent(z_.get(), ConsoleCommand::kDeviceUpdated, z_head->Record());
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(z_device->isDisabled());
    EXPECT_EQ(z_device->foreground(kVersionColumn).color(), QColor(Qt::darkRed));
    EXPECT_EQ(z_head->foreground(kVersionColumn).color(), QColor(Qt::darkRed));

    // Unknown newest versions make nothing older.
    newest_p610_ = {};
    // The page reads the version through its pointer, so a further update of the same record
    // recolours the row. The device is still not live, hence dark gray and not black.
    PostDeviceEvent(p_.get(), ConsoleCommand::kDeviceUpdated, old_row->Record());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(old_row->foreground(kVersionColumn).color(), QColor(Qt::darkGray));
}

}  // namespace

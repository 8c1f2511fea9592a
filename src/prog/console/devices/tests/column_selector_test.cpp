// "Columns..." of a device list page, and PNGs of both pages and of the
// selector grabbed offscreen.
#include "console/devices/column_selector.h"
#include "clientlib/qt/device_record.h"
#include "column_selector_driver.h"
#include "console/core/hv_custom_event.h"
#include "console/devices/device_list_items.h"
#include "console/devices/p_series_device_list_view.h"
#include "console/devices/z_series_device_list_view.h"
#include "console_test_app.h"
#include "sim_records.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include <arpa/inet.h>

namespace {

// One flag per tree column in column order, so the layouts of two pages can be compared as whole
// lists. Index 0 is the device name.
QList<bool> Hidden(const DeviceListView& page) {
    QList<bool> hidden;
    for (int column = 0; column < page.Tree()->columnCount(); ++column) hidden << page.Tree()->isColumnHidden(column);
    return hidden;
}

// Entry texts from top to bottom, without regard to their check state.
QStringList EntryTexts(const ColumnSelector& selector) {
    QStringList texts;
    for (int row = 0; row < selector.List()->count(); ++row) texts << selector.List()->item(row)->text();
    return texts;
}

// The button's text follows the check states: it offers "Unselect All" only while every entry is
// checked, and one unchecked entry is enough to turn it into "Select All".
TEST(ColumnSelector, AllVisibleOffersUnselectAllAndOneHiddenSelectAll) {
    ConsoleTestApp();
    QList<DeviceListColumn> columns = ColumnsOfChoice({});
    {
        ColumnSelector selector(nullptr, columns);
        EXPECT_EQ(selector.windowTitle(), "Select Device List Columns");
        EXPECT_EQ(selector.size(), QSize(300, 335));
        EXPECT_FALSE(selector.windowFlags() & Qt::WindowContextHelpButtonHint);
        // The device name column gets no entry, so the user cannot hide it, and the entries are
        // shifted by one against the column list.
        ASSERT_EQ(selector.List()->count(), 18);
        EXPECT_EQ(EntryTexts(selector).first(), "User Name");
        EXPECT_FALSE(EntryTexts(selector).contains("Device Name"));
        EXPECT_EQ(selector.SelectAllButton()->text(), "Unselect All");
        EXPECT_EQ(selector.ButtonBox()->buttonRole(selector.SelectAllButton()), QDialogButtonBox::ActionRole);

        // The text names what the next click will do, so it must flip together with the entries.
        // Two clicks bring back the starting state.
        selector.SelectAllButton()->click();
        EXPECT_EQ(selector.SelectAllButton()->text(), "Select All");
        for (const auto& [id, checked] : selector.Choice()) EXPECT_FALSE(checked) << id;
        selector.SelectAllButton()->click();
        for (const auto& [id, checked] : selector.Choice()) EXPECT_TRUE(checked) << id;
    }
    // Column 4 is entry 3, because the device name takes column 0 and has no entry. Entry 2 is
    // looked at as well, to show that its neighbour stays checked.
    columns[4].visible = false;
    ColumnSelector selector(nullptr, columns);
    EXPECT_EQ(selector.SelectAllButton()->text(), "Select All");
    EXPECT_EQ(selector.List()->item(3)->checkState(), Qt::Unchecked);
    EXPECT_EQ(selector.List()->item(2)->checkState(), Qt::Checked);
}

// Runs the selector from a real page three times; each accepted run builds on the layout the one
// before it left.
TEST(ColumnSelector, UnselectAllAndOkLeaveOnlyTheDeviceNameAndCancelChangesNothing) {
    ConsoleTestApp();
    PSeriesDeviceListView page(nullptr);
    const QList<bool> all_shown = Hidden(page);
    ASSERT_FALSE(all_shown.contains(true));

    // Cancel after toggling.
    RunColumnSelector(
        page, [](ColumnSelector& selector) { selector.SelectAllButton()->click(); }, false);
    // The click did uncheck the entries inside the selector, but the page takes the choice over
    // only on OK.
    EXPECT_EQ(Hidden(page), all_shown);
    // The selector must be destroyed after use, not just hidden, or each run would leave one more
    // child on the page.
    EXPECT_TRUE(page.findChildren<ColumnSelector*>().isEmpty());

    RunColumnSelector(
        page, [](ColumnSelector& selector) { selector.SelectAllButton()->click(); }, true);
    // False for column 0 and true for the rest: only the device name is still shown.
    QList<bool> only_name;
    for (int column = 0; column < all_shown.size(); ++column) only_name << (column != 0);
    EXPECT_EQ(Hidden(page), only_name);
    // The slot list keeps one slot per tree column: the ids of the visible columns come first and
    // zeros fill the rest.
    QList<int> slots_expected{kColumnDeviceName};
    while (slots_expected.size() < all_shown.size()) slots_expected << 0;
    EXPECT_EQ(page.ColumnSlots(), slots_expected);
    EXPECT_TRUE(page.findChildren<ColumnSelector*>().isEmpty());

    // One column back; the page built from its stored choice shows the same.
    RunColumnSelector(
        page, [](ColumnSelector& selector) { SetEntryChecked(selector, kColumnMac, true); }, true);
    // The stored form is four bytes per slot, lowest byte first, so an id of 0x0102 would become
    // 02 01 00 00. The zero slots are written too.
    QByteArray stored;
    for (int id : page.ColumnSlots())
        for (int byte = 0; byte < 4; ++byte) stored.append(static_cast<char>((id >> (8 * byte)) & 0xFF));
    // The choice of a P-series page is given to a Z-series page, so equal flags also show that
    // both use the same column order.
    ZSeriesDeviceListView rebuilt(nullptr, stored);
    EXPECT_EQ(Hidden(rebuilt), Hidden(page));
    // Two columns are visible by now, the device name and the MAC address, so 14 has to be the
    // place of the latter.
    EXPECT_FALSE(rebuilt.Tree()->isColumnHidden(14));
}

// Every text of the page's tree: header titles and rows.
QStringList TreeTexts(const QTreeWidget& tree) {
    // Header titles come first, then the text of column 0 of each item, nested ones included. The
    // iterator wants a non-const tree, but the items are only read.
    QStringList texts;
    for (int column = 0; column < tree.columnCount(); ++column) texts << tree.headerItem()->text(column);
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(&tree)); *it; ++it) texts << (*it)->text(0);
    return texts;
}

// The record is released right after posting, while the event is still queued, so the event has to
// keep the record alive until it is delivered.
void Feed(DeviceListView& page, const std::vector<std::pair<devsim::SimDevice, std::uint32_t>>& devices) {
    for (const auto& [device, head] : devices) {
        KeldDev* record = SimRecord(device, head);
        PostDeviceEvent(&page, ConsoleCommand::kDeviceFound, record);
        record->Release();
    }
    // No event loop runs here. Delivering the queue by hand means the rows exist when this
    // function returns.
    QCoreApplication::sendPostedEvents();
}

TEST(DeviceListPictures, BothPagesFilledAndTheSelector) {
    ConsoleTestApp();
    PSeriesDeviceListView p_page(nullptr);
    ZSeriesDeviceListView z_page(nullptr);
    Feed(p_page, {{devsim::sim_p610(inet_addr("10.0.0.2"), 1), 0},
                  {devsim::sim_p610(inet_addr("10.0.0.3"), 2), 0},
                  {devsim::sim_p610(inet_addr("10.0.0.4"), 10), 0}});
    // One device posted as three records, with its heads out of order; the row looked for below,
    // "device3-2", is that of head 2.
    const devsim::SimDevice z610 = devsim::sim_z610(inet_addr("10.0.0.5"), 3);
    Feed(z_page, {{z610, 2}, {z610, 1}, {z610, 3}});

    for (auto [page, name, device] :
         {std::tuple<DeviceListView*, QString, QString>{&p_page, "device-list-p", "device10"},
          {&z_page, "device-list-z", "device3-2"}}) {
        // The size is set before the grab because the picture is compared with exactly these
        // numbers.
        page->resize(900, 400);
        page->show();
        page->ResizeColumns();
        const QImage image = GrabToPng(*page, name);
        EXPECT_EQ(image.size(), QSize(900, 400)) << name.toStdString();
        // A page that was not painted would give a picture of very few colours, so this catches an
        // empty grab without comparing pixels.
        EXPECT_GT(ColourCount(image, image.rect()), 4) << name.toStdString();
        const QStringList texts = TreeTexts(*page->Tree());
        EXPECT_TRUE(texts.contains("Device Name") && texts.contains("Server IP Address")) << name.toStdString();
        EXPECT_TRUE(texts.contains(device)) << name.toStdString();
    }

    // Built from the page's current columns, so its entries are those a user of that page would
    // see.
    ColumnSelector selector(&p_page, p_page.Columns());
    selector.show();
    const QImage image = GrabToPng(selector, "column-selector");
    EXPECT_EQ(image.size(), QSize(300, 335));
    EXPECT_GT(ColourCount(image, image.rect()), 4);
    EXPECT_TRUE(EntryTexts(selector).contains("Version"));
}

}  // namespace

/*
 * Shows the enabled device families as icons and ties each one to its node in the console's tree.
 * Setup builds the entries and stores the node pointer in each; the mouse handlers read it back to
 * select the node or to open its tree menu. Setup has to run first, since it creates the list.
 */
#include "console/list_view_series.h"

#include "console/hv_console.h"

#include <QListWidget>
#include <QSplitter>
#include <QTreeWidget>

namespace {

constexpr int kFamilyIconSize = 40;

// The node travels as a void pointer, so the cast holds only for entries filled by Setup; an entry
// without data gives null.
QTreeWidgetItem* FamilyNodeOf(const QListWidgetItem* item) {
    return static_cast<QTreeWidgetItem*>(item->data(Qt::UserRole).value<void*>());
}

void ExpandDevicesNode(HvConsole& console) {
    if (console.devicesItem && console.devicesItem->treeWidget()) console.devicesItem->setExpanded(true);
}

}  // namespace

ListViewSeries::ListViewSeries() : ListView(nullptr) {}

void ListViewSeries::Setup() {
    SetTitle(tr("Devices"));
    auto* splitter = new QSplitter(Qt::Vertical, this);
    SetContentWidget(splitter);
    list_ = new QListWidget(splitter);
    SetClearedView(list_);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setIconSize(QSize(kFamilyIconSize, kFamilyIconSize));

    const HvConsole* console = MainConsole();
    if (console) {
        const struct {
            bool shown;
            const char* icon;
            QString text;
            QTreeWidgetItem* node;
        } families[] = {
            {console->pSeries, ":/images/pseries.png", tr("P-Series"), console->pSeriesItem},
            {console->zSeries, ":/images/zseries.png", tr("Z-Series"), console->zSeriesItem},
            {console->qSeries, ":/images/Q-Series.png", tr("Q-Series"), console->qSeriesItem},
        };
        for (const auto& family : families) {
            if (!family.shown) continue;
            auto* entry = new QListWidgetItem(QIcon(family.icon), family.text, list_);
            entry->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(family.node)));
        }
    }
    connect(list_, &QListWidget::customContextMenuRequested, this, &ListViewSeries::OnCustomContextMenuRequested);
    connect(list_, &QListWidget::itemDoubleClicked, this, &ListViewSeries::OnItemDoubleClicked);
}

void ListViewSeries::OnItemDoubleClicked(QListWidgetItem* item) {
    HvConsole* console = MainConsole();
    if (!item || !console) return;
    ExpandDevicesNode(*console);
    // An entry with a null node still expands the devices node but leaves the tree's selection
    // alone.
    if (QTreeWidgetItem* node = FamilyNodeOf(item); node && console->tree) console->tree->setCurrentItem(node);
}

void ListViewSeries::OnCustomContextMenuRequested(const QPoint& pos) {
    HvConsole* console = MainConsole();
    // Works on the current row, not on whatever lies under the pointer. With no current row,
    // currentRow is -1, item gives null and no menu opens.
    QListWidgetItem* item = list_->item(list_->currentRow());
    if (!item || !console) return;
    // Edges included: QRect::contains takes the right and bottom edges in.
    if (!list_->visualItemRect(item).contains(pos)) return;
    ExpandDevicesNode(*console);
    console->ShowTreeContextMenu(this, FamilyNodeOf(item), list_->mapToGlobal(pos));
}

/*
 * Builds a list with one entry for each device family that the main window shows, and turns double
 * clicks and context menus on an entry into actions on that family's tree node. Setup stores the
 * node's pointer in the entry, and both slots read it back through FamilyNodeOf. The pointers are
 * not refreshed later, so the nodes must exist before Setup and stay alive while the entries are
 * used.
 */
#include "console/core/list_view_series.h"

#include "console/core/main_console.h"

#include <QListWidget>
#include <QSplitter>
#include <QTreeWidget>

namespace {

constexpr int kFamilyIconSize = 40;

// The cast mirrors Setup, which stores the QTreeWidgetItem* as a void*; a family without a node
// comes back as null.
QTreeWidgetItem* FamilyNodeOf(const QListWidgetItem* item) {
    return static_cast<QTreeWidgetItem*>(item->data(Qt::UserRole).value<void*>());
}

void ExpandDevicesNode(const IMainConsole& console) {
    QTreeWidgetItem* devices = console.DevicesNode();
    // The tree widget keeps the expanded state, so an item outside a tree has nothing to expand.
    if (devices && devices->treeWidget()) devices->setExpanded(true);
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

    // Without a main window the list stays empty, but it is still laid out and connected.
    if (const IMainConsole* console = MainConsole()) {
        const struct {
            ConsoleFamily family;
            const char* icon;
            QString text;
        } families[] = {
            {ConsoleFamily::kPSeries, ":/images/pseries.png", tr("P-Series")},
            {ConsoleFamily::kZSeries, ":/images/zseries.png", tr("Z-Series")},
            {ConsoleFamily::kQSeries, ":/images/Q-Series.png", tr("Q-Series")},
        };
        for (const auto& family : families) {
            if (!console->ShowsFamily(family.family)) continue;
            auto* entry = new QListWidgetItem(QIcon(family.icon), family.text, list_);
            entry->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(console->FamilyNode(family.family))));
        }
    }
    connect(list_, &QListWidget::customContextMenuRequested, this, &ListViewSeries::OnCustomContextMenuRequested);
    connect(list_, &QListWidget::itemDoubleClicked, this, &ListViewSeries::OnItemDoubleClicked);
}

void ListViewSeries::OnItemDoubleClicked(QListWidgetItem* item) {
    IMainConsole* console = MainConsole();
    if (!item || !console) return;
    ExpandDevicesNode(*console);
    // An entry without a node still expands the devices node, but the current page stays.
    if (QTreeWidgetItem* node = FamilyNodeOf(item)) console->MakeCurrent(node);
}

void ListViewSeries::OnCustomContextMenuRequested(const QPoint& pos) {
    IMainConsole* console = MainConsole();
    // The menu belongs to the current entry, not to whatever lies under `pos`. With no current
    // entry the row is -1 and item() gives null.
    QListWidgetItem* item = list_->item(list_->currentRow());
    if (!item || !console) return;
    // Edges included: QRect::contains takes the right and bottom edges in.
    if (!list_->visualItemRect(item).contains(pos)) return;
    ExpandDevicesNode(*console);
    console->ShowTreeContextMenu(this, FamilyNodeOf(item), list_->mapToGlobal(pos));
}

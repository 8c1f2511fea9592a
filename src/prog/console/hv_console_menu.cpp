// The tree's context menu and the group and Q-series nodes it manages. Until
// they are built, the menu only keeps what it was asked to show and the
// node builders add nothing.
#include "console/hv_console.h"

void HvConsole::ShowTreeContextMenu(QWidget* parent, QTreeWidgetItem* node, const QPoint& at) {
    if (!node) return;
    treeMenuRequests.push_back({parent, node, at});
}

void HvConsole::BuildPSeriesGroupNodes() {}

void HvConsole::BuildZSeriesGroupNodes() {}

void HvConsole::BuildQSeriesStationNodes(bool) {}

void HvConsole::ClearQSeriesNodes() {}

// A list page whose content is one tree; its context-menu and double-click
// signals arrive at two slots that each page fills in.
#pragma once

#include "console/core/list_view.h"

class QTreeWidget;
class QTreeWidgetItem;

class ListViewTree : public ListView {
    Q_OBJECT

public:
    // No parent: the result pane adopts the page.
    ListViewTree();

    QTreeWidget* Tree() const { return tree_; }

public slots:
    // `pos` is in the tree viewport's coordinates, also on empty space.
    virtual void OnContextMenu(const QPoint& pos) = 0;
    virtual void DoubleClicked(QTreeWidgetItem* item, int column) = 0;

protected:
    QTreeWidget* tree_;
};

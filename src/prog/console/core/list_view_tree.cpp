/*
 * Builds a page around one sortable tree with multiple selection and routes its signals to the
 * virtual slots.
 */
#include "console/core/list_view_tree.h"

#include <QSplitter>
#include <QTreeWidget>

ListViewTree::ListViewTree() : ListView(nullptr) {
    auto* splitter = new QSplitter(Qt::Vertical, this);
    SetContentWidget(splitter);
    tree_ = new QTreeWidget(splitter);
    tree_->setAllColumnsShowFocus(true);
    tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree_->setRootIsDecorated(false);
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    tree_->setSortingEnabled(true);
    // The slots are still pure here; the virtual call is resolved when a signal fires, after the
    // derived page is constructed.
    connect(tree_, &QTreeWidget::customContextMenuRequested, this, &ListViewTree::OnContextMenu);
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, &ListViewTree::DoubleClicked);
}

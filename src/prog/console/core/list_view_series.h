// The "Devices" page: one large icon per device family the host supports,
// each leading to the family's own tree node.
#pragma once

#include "console/core/list_view.h"

class QListWidget;
class QListWidgetItem;

class ListViewSeries : public ListView {
    Q_OBJECT

public:
    // No parent: the main window hands the page to the result pane.
    ListViewSeries();

    // Once, after the main window made its family nodes.
    void Setup();
    QListWidget* List() const { return list_; }

public slots:
    void OnItemDoubleClicked(QListWidgetItem* item);
    void OnCustomContextMenuRequested(const QPoint& pos);

private:
    QListWidget* list_ = nullptr;
};

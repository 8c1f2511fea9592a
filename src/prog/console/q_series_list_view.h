// The "Q-Series" page of the host's PCI cards, as far as the main window
// uses it. Until the page is built, a page that records what it gets.
#pragma once

#include <QList>

#include "console/list_view.h"
#include "console/standin_record.h"

class QTreeWidgetItem;

class QSeriesListView : public ListView {
    Q_OBJECT

public:
    QSeriesListView();

    // Filled by the main window whenever it rebuilds the card nodes: the
    // rows are dropped, one row is added per card node (its icon and text)
    // and the refilled rows are then shown.
    void ClearCards();
    void AddCard(QTreeWidgetItem* card_node);
    void ShowCards();
    // The main tree's card node of each row, in row order.
    const QList<QTreeWidgetItem*>& CardNodes() const { return card_nodes_; }

    StandinRecord record;

protected:
    void customEvent(QEvent* event) override;

private:
    QList<QTreeWidgetItem*> card_nodes_;
};

/*
 * Keeps the card nodes in the order they were added and records each call and custom event; the
 * nodes are borrowed pointers that are not deleted here, not even by ClearCards().
 */
#include "console/q_series_list_view.h"

QSeriesListView::QSeriesListView() : ListView(nullptr) { SetTitle(tr("Q-Series")); }

void QSeriesListView::ClearCards() {
    card_nodes_.clear();
    record.Call("ClearCards");
}

void QSeriesListView::AddCard(QTreeWidgetItem* card_node) {
    card_nodes_ << card_node;
    record.Call("AddCard");
}

void QSeriesListView::ShowCards() { record.Call("ShowCards"); }

void QSeriesListView::customEvent(QEvent* event) { record.Event(event); }

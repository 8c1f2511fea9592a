#include "console/q_series_list_view.h"

QSeriesListView::QSeriesListView() : ListView(nullptr) { SetTitle(tr("Q-Series")); }

void QSeriesListView::customEvent(QEvent* event) { record.Event(event); }

// The "Q-Series" page of the host's PCI cards, as far as the main window
// uses it. Until the page is built, a page that records what it gets.
#pragma once

#include "console/list_view.h"
#include "console/standin_record.h"

class QSeriesListView : public ListView {
    Q_OBJECT

public:
    QSeriesListView();

    StandinRecord record;

protected:
    void customEvent(QEvent* event) override;
};

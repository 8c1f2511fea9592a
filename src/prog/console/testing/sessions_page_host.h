// The sessions page as the main window places it, over any station client:
// a navigation tree whose "Sessions" node shows the page (the current
// node's page is shown, as in the main window), and the result pane.
#pragma once

#include <QCoreApplication>
#include <QTreeWidget>

#include "console/core/result_view.h"
#include "console/sessions/session_details.h"
#include "console/sessions/session_entry.h"
#include "console/sessions/session_item.h"
#include "console/sessions/sessions_mgr.h"
#include "hvapi/station_api.h"

namespace hvtest {

struct SessionsPageHost {
    explicit SessionsPageHost(IHvStationApi* client, IScreenViewBoxes* boxes = nullptr) {
        sessions_node = new QTreeWidgetItem(&nav, 4);
        sessions_node->setText(0, "Sessions");
        page = new SessionsMgr(boxes);
        page->setParent(&pane);
        ResultWidget* record = pane.AddPage(page, 4);
        record->item = sessions_node;
        ResultView::SetRecordOf(sessions_node, record);
        QObject::connect(&nav, &QTreeWidget::currentItemChanged,
                         [this](QTreeWidgetItem* item) { pane.SwitchPage(item); });
        page->Setup(nullptr, &pane, sessions_node);
        page->SetStationClient(client, &status);
    }
    ~SessionsPageHost() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    SessionsPageHost(const SessionsPageHost&) = delete;
    SessionsPageHost& operator=(const SessionsPageHost&) = delete;

    QStringList RowTexts(int column) const {
        QStringList texts;
        for (int index = 0; index < page->Tree()->topLevelItemCount(); ++index)
            texts << page->Tree()->topLevelItem(index)->text(column);
        return texts;
    }
    QStringList NodeTexts() const {
        QStringList texts;
        for (int index = 0; index < sessions_node->childCount(); ++index) texts << sessions_node->child(index)->text(0);
        return texts;
    }
    // The row of a station's session, or null.
    SessionItem* RowOf(std::uint32_t station) {
        SessionEntry* entry = page->FindEntryByStation(station);
        return entry ? entry->row : nullptr;
    }
    SessionDetails* DetailsOf(std::uint32_t station) {
        SessionEntry* entry = page->FindEntryByStation(station);
        return entry ? entry->details : nullptr;
    }
    int RowCount() const { return page->Tree()->topLevelItemCount(); }

    ApiResult status = kApiOk;
    QTreeWidget nav;
    QTreeWidgetItem* sessions_node;
    ResultView pane;
    SessionsMgr* page;
};

}  // namespace hvtest

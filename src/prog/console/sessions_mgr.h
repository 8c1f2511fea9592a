// The "Sessions" page, as far as the main window uses it. Until the page is
// built, a page that records what it is asked.
#pragma once

#include "console/list_view_tree.h"
#include "console/standin_record.h"

class Locator;
class ResultView;

class SessionsMgr : public ListViewTree {
    Q_OBJECT

public:
    SessionsMgr();
    ~SessionsMgr() override;

    // Takes a reference on `locator`; `node` is the page's own tree node.
    void Setup(Locator* locator, ResultView* pane, QTreeWidgetItem* node);
    // Re-reads the session list from the daemon.
    void RefreshSessions();
    // Whether the session of a session node runs.
    bool IsSessionRunning(const QTreeWidgetItem* node) const;

    StandinRecord record;

public slots:
    // The station service's change notice.
    void NotifySlot();
    void OnContextMenu(const QPoint& pos) override;
    void DoubleClicked(QTreeWidgetItem* item, int column) override;

protected:
    void customEvent(QEvent* event) override;

private:
    Locator* locator_ = nullptr;
};

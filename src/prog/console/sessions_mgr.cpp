/*
 * Stands in for the sessions page: calls from the main window are noted by name in `record`,
 * events are passed to it too, and no session is ever reported as running.
 */
#include "console/sessions_mgr.h"

#include "clientlib/qt/locator.h"

SessionsMgr::SessionsMgr() { SetTitle(tr("Sessions")); }

SessionsMgr::~SessionsMgr() {
    if (locator_) locator_->Release();
}

void SessionsMgr::Setup(Locator* locator, ResultView*, QTreeWidgetItem*) {
    // Taking the new reference first keeps a locator alive when it is set up again with itself.
    if (locator) locator->AddRef();
    if (locator_) locator_->Release();
    locator_ = locator;
    record.Call("Setup");
}

void SessionsMgr::RefreshSessions() { record.Call("RefreshSessions"); }

bool SessionsMgr::IsSessionRunning(const QTreeWidgetItem*) const { return false; }

void SessionsMgr::NotifySlot() { record.Call("NotifySlot"); }

void SessionsMgr::OnContextMenu(const QPoint&) { record.Call("OnContextMenu"); }

void SessionsMgr::DoubleClicked(QTreeWidgetItem*, int) { record.Call("DoubleClicked"); }

void SessionsMgr::customEvent(QEvent* event) { record.Event(event); }

// The session information page. Until the page is built, a page that holds
// its session's details and records what it is asked.
#pragma once

#include "console/info_view.h"
#include "console/session_details.h"

class QTreeWidgetItem;
class SessionsMgr;

class InfoViewSession : public InfoView {
public:
    ~InfoViewSession() override {
        if (details_) details_->Release();
    }

    // Takes a reference of its own on `details`.
    void SetSession(SessionDetails* details, SessionsMgr* sessions, QTreeWidgetItem* node) {
        if (details) details->AddRef();
        if (details_) details_->Release();
        details_ = details;
        sessions_ = sessions;
        node_ = node;
        record.Call("SetSession");
    }
    void Refresh() { record.Call("Refresh"); }
    SessionDetails* Details() const { return details_; }

private:
    SessionDetails* details_ = nullptr;
    SessionsMgr* sessions_ = nullptr;
    QTreeWidgetItem* node_ = nullptr;
};

// The page of one session of the sessions page. It shows its session's
// details and hands the session commands to the owning sessions page.
#pragma once

#include "console/info/info_view.h"

class QTreeWidgetItem;
class SessionDetails;
class SessionsMgr;

class InfoViewSession : public InfoView {
public:
    InfoViewSession();
    ~InfoViewSession() override;

    // Takes a reference of its own on `details`; neither `sessions` nor
    // `node` is owned.
    void SetSession(SessionDetails* details, SessionsMgr* sessions, QTreeWidgetItem* node);
    SessionDetails* Details() const { return details_; }
    // Clears the rows and fills them from the details.
    void Refresh() override;
    // The session's rows; nothing without details.
    void FillSessionInfo();

protected:
    void customEvent(QEvent* event) override;

private:
    SessionDetails* details_ = nullptr;
    SessionsMgr* sessions_ = nullptr;
    QTreeWidgetItem* node_ = nullptr;
};

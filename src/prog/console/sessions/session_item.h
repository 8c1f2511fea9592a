// One row of the sessions page; holds one reference on its details.
#pragma once

#include <QTreeWidgetItem>

class SessionDetails;

// The columns of a session row.
inline constexpr int kSessionColumnName = 0;
inline constexpr int kSessionColumnUser = 1;
inline constexpr int kSessionColumnDevice = 2;
inline constexpr int kSessionColumnStatus = 3;
inline constexpr int kSessionColumnCpu = 4;

class SessionItem : public QTreeWidgetItem {
public:
    SessionItem(QTreeWidget* tree, SessionDetails* details);
    ~SessionItem() override;
    SessionItem(const SessionItem&) = delete;
    SessionItem& operator=(const SessionItem&) = delete;

    // Columns 0 to 3 from the details.
    void UpdateTexts();
    SessionDetails* Details() const { return details_; }

    // Natural order of the sort column's texts: "Session 2" before "Session 10".
    bool operator<(const QTreeWidgetItem& other) const override;

private:
    SessionDetails* details_;
};

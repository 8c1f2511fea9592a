// The "Profiles" page of stored configuration profiles, as far as the main
// window and the settings dialogs use it. Until the page is built, a page
// that records what it is asked.
#pragma once

#include "console/list_view_tree.h"
#include "console/standin_record.h"

class KeldDev;

class ListViewProfiles : public ListViewTree {
    Q_OBJECT

public:
    ListViewProfiles();

    // The stored profile of that name, or null.
    KeldDev* FindProfile(const QString& name);
    void RemoveProfile(KeldDev* profile);
    bool SaveProfiles();

    StandinRecord record;

public slots:
    void OnContextMenu(const QPoint& pos) override;
    void DoubleClicked(QTreeWidgetItem* item, int column) override;

protected:
    void customEvent(QEvent* event) override;
};

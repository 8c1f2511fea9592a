// The "Profiles" page of stored configuration profiles, as far as the main
// window and the settings dialogs use it: the list of stored profiles and
// its file. Until the page itself is built, its view records what it is
// asked.
#pragma once

#include "clientlib/qt/profile_list.h"
#include "console/list_view_tree.h"
#include "console/standin_record.h"

class KeldDev;

class ListViewProfiles : public ListViewTree {
    Q_OBJECT

public:
    // Reads the profiles from `file` ("Profiles.xml" in the data folder
    // when empty).
    explicit ListViewProfiles(const QString& file = {});

    // A missing or unreadable file leaves the list empty.
    void LoadProfiles();
    bool SaveProfiles();
    // The stored profile of exactly that name, or null; no reference added.
    KeldDev* FindProfile(const QString& name);
    // Removes and releases the profile of that name; does not save.
    void RemoveProfile(const QString& name);
    // Stores the profile by name (the list takes a reference); does not save.
    void AddProfile(KeldDev* record);

    StandinRecord record;

public slots:
    void OnContextMenu(const QPoint& pos) override;
    void DoubleClicked(QTreeWidgetItem* item, int column) override;

protected:
    void customEvent(QEvent* event) override;

private:
    QString file_;
    QProfileList profiles_;
};

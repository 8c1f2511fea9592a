// The "Profiles" page: the stored configuration profiles, their file
// "Profiles.xml", and the dialogs that edit them.
#pragma once

#include "clientlib/qt/profile_list.h"
#include "console/core/list_view_tree.h"
#include "console/core/profile_store.h"

class KeldDev;
class QTreeWidgetItem;

class ListViewProfiles : public ListViewTree, public IProfileStore {
    Q_OBJECT

public:
    // Reads the profiles from `file` ("Profiles.xml" in the data folder
    // when empty). The rows are filled by the first Refresh.
    explicit ListViewProfiles(const QString& file = {});

    // A missing or unreadable file leaves the list empty.
    void LoadProfiles();
    // Replaces the file atomically (mode 0600: it holds device passwords).
    // The first failure is reported to the administrator; later ones are
    // not, until a save succeeds again.
    bool SaveProfiles() override;
    // The stored profile of exactly that name, or null; no reference added.
    KeldDev* FindProfile(const QString& name) override;
    // Removes and releases the profile of that name; does not save.
    void RemoveProfile(const QString& name) override;
    // Stores the profile by name (the list takes a reference); does not save.
    void AddProfile(KeldDev* record);
    // Rebuilds the rows from the list, or the one disabled placeholder row.
    void Refresh();
    // Opens the settings dialog of the item's profile, then refreshes.
    void EditProfile(QTreeWidgetItem* item);
    // Asks, then deletes the selected profiles and saves.
    void DeleteProfiles(int count);

public slots:
    void OnContextMenu(const QPoint& pos) override;
    void DoubleClicked(QTreeWidgetItem* item, int column) override;

protected:
    void customEvent(QEvent* event) override;

private:
    QString file_;
    QProfileList profiles_;
    bool save_failure_reported_ = false;
};

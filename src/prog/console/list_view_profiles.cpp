#include "console/list_view_profiles.h"

ListViewProfiles::ListViewProfiles() { SetTitle(tr("Profiles")); }

KeldDev* ListViewProfiles::FindProfile(const QString& name) {
    record.Call("FindProfile " + name);
    return nullptr;
}

void ListViewProfiles::RemoveProfile(KeldDev*) { record.Call("RemoveProfile"); }

bool ListViewProfiles::SaveProfiles() {
    record.Call("SaveProfiles");
    return true;
}

void ListViewProfiles::OnContextMenu(const QPoint&) { record.Call("OnContextMenu"); }

void ListViewProfiles::DoubleClicked(QTreeWidgetItem*, int) { record.Call("DoubleClicked"); }

void ListViewProfiles::customEvent(QEvent* event) { record.Event(event); }

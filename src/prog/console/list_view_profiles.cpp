/*
 * Keeps the stored profiles in memory and moves them between the list and one XML file.
 * Construction loads the list; adding and removing touch memory only, so a caller has to follow
 * them with SaveProfiles to keep the change. The view's own events are merely recorded.
 */
#include "console/list_view_profiles.h"

#include "clientlib/qt/xml_store.h"
#include "console/console_routines.h"

namespace {

constexpr const wchar_t* kProfilesFile = L"Profiles.xml";
constexpr const char* kProfileListTag = "ProfileList";

}  // namespace

ListViewProfiles::ListViewProfiles(const QString& file) : file_(file.isEmpty() ? DataFilePath(kProfilesFile) : file) {
    SetTitle(tr("Profiles"));
    LoadProfiles();
}

void ListViewProfiles::LoadProfiles() {
    // A reload replaces the list instead of merging into it, so additions and removals not yet
    // saved are lost.
    profiles_.Clear();
    CXmlStore store;
    if (store.Load(file_)) store.ReadChild(kProfileListTag, profiles_);
}

bool ListViewProfiles::SaveProfiles() {
    record.Call("SaveProfiles");
    CXmlStore store;
    store.WriteChild(kProfileListTag, profiles_);
    return store.Save(file_);
}

KeldDev* ListViewProfiles::FindProfile(const QString& name) {
    record.Call("FindProfile " + name);
    return profiles_.FindByName(name);
}

void ListViewProfiles::RemoveProfile(const QString& name) {
    record.Call("RemoveProfile " + name);
    profiles_.RemoveByName(name);
}

void ListViewProfiles::AddProfile(KeldDev* profile) { profiles_.Store(profile, false); }

void ListViewProfiles::OnContextMenu(const QPoint&) { record.Call("OnContextMenu"); }

void ListViewProfiles::DoubleClicked(QTreeWidgetItem*, int) { record.Call("DoubleClicked"); }

void ListViewProfiles::customEvent(QEvent* event) { record.Event(event); }

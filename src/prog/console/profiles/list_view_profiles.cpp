/*
 * Keeps the stored profiles in profiles_ and shows them as rows of a tree. The constructor reads
 * them from the file; the rows come later, when Refresh takes the names from the list. Editing and
 * deleting act on the list, and the rows are then rebuilt from it. DeleteProfiles saves the file
 * itself, while AddProfile and RemoveProfile leave that to their callers.
 */
#include "console/profiles/list_view_profiles.h"

#include "clientlib/qt/device_record.h"
#include "clientlib/qt/xml_store.h"
#include "console/core/console_prompt.h"
#include "console/core/console_routines.h"
#include "console/core/hv_custom_event.h"
#include "console/older_devices/keld_info.h"
#include "console/settings/p610_settings.h"
#include "console/settings/z610_settings.h"

#include <QCursor>
#include <QMenu>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <memory>

namespace {

constexpr const wchar_t* kProfilesFile = L"Profiles.xml";
constexpr const char* kProfileListTag = "ProfileList";

// Settings-capable P610 firmware: minor version above 2, major above 0.
bool IsNewStyleBuild(std::uint32_t build) { return (build / 100) % 100 > 2 && (build / 10000) % 100 > 0; }

template <typename Dialog>
void RunSettingsDialog(ListViewProfiles* page, KeldDev* profile) {
    auto dialog = std::make_unique<Dialog>(page);
    // The result is not needed: EditProfile has ruled out a null record, and passing the page
    // selects profile mode.
    dialog->LoadSettings(profile, page);
    dialog->exec();
}

}  // namespace

ListViewProfiles::ListViewProfiles(const QString& file) : file_(file.isEmpty() ? DataFilePath(kProfilesFile) : file) {
    SetTitle(tr("Profiles"));
    tree_->setHeaderLabels({tr("Name")});
    // Rows keep the list's order, which the device pages' profile menus
    // follow too.
    tree_->setSortingEnabled(false);
    LoadProfiles();
}

void ListViewProfiles::LoadProfiles() {
    // Clearing first means that a reload also drops changes in memory that were not saved.
    profiles_.Clear();
    CXmlStore store;
    if (store.Load(file_)) store.ReadChild(kProfileListTag, profiles_);
}

// Writes the whole list each time. The flag mutes repeats: with the results fail, fail, success,
// fail, the message appears at the first and the fourth call.
bool ListViewProfiles::SaveProfiles() {
    CXmlStore store;
    store.WriteChild(kProfileListTag, profiles_);
    if (store.Save(file_)) {
        save_failure_reported_ = false;
        return true;
    }
    // The previous file is still there; say so once rather than at every
    // change the administrator makes.
    if (!save_failure_reported_) {
        save_failure_reported_ = true;
        ConsoleBox::Critical(this, tr("The configuration profiles could not be saved to %1. "
                                      "The file keeps its previous content.")
                                       .arg(file_));
    }
    return false;
}

KeldDev* ListViewProfiles::FindProfile(const QString& name) { return profiles_.FindByName(name); }

void ListViewProfiles::RemoveProfile(const QString& name) { profiles_.RemoveByName(name); }

void ListViewProfiles::AddProfile(KeldDev* profile) { profiles_.Store(profile, false); }

void ListViewProfiles::Refresh() {
    tree_->clear();
    QList<KeldDev*> records;
    profiles_.GetDevices(records);
    for (KeldDev* record : records) {
        auto* item = new QTreeWidgetItem(tree_, {record->GetName()});
        // EditProfile only tests this pointer for null, to tell a profile row from the
        // placeholder, and never reads through it.
        item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(record)));
    }
    release_dev_list(records);
    if (tree_->topLevelItemCount() == 0) {
        auto* placeholder = new QTreeWidgetItem(tree_, {tr("No profiles found.")});
        // A disabled row cannot be selected, so the context menu does not open for it.
        placeholder->setFlags(placeholder->flags() & ~Qt::ItemIsEnabled);
    }
}

void ListViewProfiles::EditProfile(QTreeWidgetItem* item) {
    if (!item) return;
    const QVariant data = item->data(0, Qt::UserRole);
    if (!data.canConvert<void*>() || !data.value<void*>()) return;
    // The row's pointer is not counted: a record removed since the last
    // Refresh is gone, so the record is found again by the row's name.
    KeldDev* profile = FindProfile(item->text(0));
    if (!profile) return;
    // A dialog may replace the record in the list while it edits it.
    profile->AddRef();
    // Build 10300 gives 103 % 100 = 3 and 1 % 100 = 1, so it opens P610Settings. Build 10299 gives
    // 2 and 1 and falls through to KeldInfo, as do models other than these two.
    if (profile->GetModelCode() == kKeldModelP610 && IsNewStyleBuild(profile->GetBuildNumber())) {
        RunSettingsDialog<P610Settings>(this, profile);
    } else if (profile->GetModelCode() == kKeldModelZ610) {
        RunSettingsDialog<Z610Settings>(this, profile);
    } else {
        auto dialog = std::make_unique<KeldInfo>(this, profile, this);
        dialog->exec();
    }
    // Balances the AddRef above, which is why no branch may return early. The record may be
    // destroyed here, so it must not be used afterwards.
    profile->Release();
    Refresh();
}

// The count only chooses the wording; what gets deleted is the selection as it stands after the
// answer.
void ListViewProfiles::DeleteProfiles(int count) {
    const QString question = count < 2 ? tr("Do you want to delete selected profile?")
                                       : tr("Do you want to delete %1 selected profiles?").arg(count);
    if (ConsoleBox::Question(this, question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    QStringList names;
    for (QTreeWidgetItemIterator it(tree_, QTreeWidgetItemIterator::Selected); *it; ++it) names << (*it)->text(0);
    for (const QString& name : names) RemoveProfile(name);
    // One save covers all removals. If it fails, the profiles are gone from memory but still in
    // the file.
    SaveProfiles();
    Refresh();
}

void ListViewProfiles::OnContextMenu(const QPoint& pos) {
    const int selected = tree_->selectedItems().size();
    if (selected == 0) return;
    QMenu menu(this);
    QAction* edit = menu.addAction(tr("Edit Profile..."));
    edit->setEnabled(selected == 1);
    menu.addSeparator();
    QAction* remove = menu.addAction(tr("Delete Profile..."));
    // Returns null when the menu is dismissed, so neither branch runs. The menu needs the global
    // cursor position, while pos is relative to the tree, as itemAt expects.
    QAction* chosen = menu.exec(QCursor::pos());
    if (chosen == edit) {
        EditProfile(tree_->itemAt(pos));
    } else if (chosen == remove) {
        DeleteProfiles(selected);
    }
}

void ListViewProfiles::DoubleClicked(QTreeWidgetItem* item, int) { EditProfile(item); }

void ListViewProfiles::customEvent(QEvent* event) {
    // Both commands rebuild the rows from memory without reading the file again; other events are
    // ignored.
    const int type = static_cast<int>(event->type());
    if (type == CommandEventType(ConsoleCommand::kPageShown) || type == CommandEventType(ConsoleCommand::kRefresh))
        Refresh();
}

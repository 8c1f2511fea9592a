/*
 * Lets the user build server groups from a list of known servers. The left tree holds discovered
 * and manually added servers, the right tree holds the groups, and the auto-connect box repeats
 * the group names. While editing, the right tree is the working data; Commit reads it back and
 * either sends the groups to the device or stores them in the record. Load has to run before the
 * slots are used, and edits to the groups go through MarkGroupsChanged so that Commit knows there
 * is something to do.
 */
#include "console/settings/server_group_editor.h"

#include "clientlib/qt/device_record.h"
#include "console/core/console_prompt.h"
#include "console/settings/server_name_checks.h"

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

namespace {

// These texts stay untranslated here and pass through Tr when shown, because static initialisation
// runs before a translator can be installed.
const char* const kSelectServerText =
    "Please, select server or group of servers from server list in the left hand window.";
const char* const kSelectTargetGroupText =
    "Please, select server group in the right hand window to add selected server or servers to this group.";
const char* const kAlreadyInGroupText = "Selected server already listed in the selected group.";
const char* const kGroupNameLengthText = "Group name must contain from 1 to 64 valid characters.";
const char* const kGroupNameCharactersText = "Group name must contain alphanumeric characters.";
const char* const kGroupExistsText = "Group with such name already exists.";
const char* const kSelectGroupForServerText = "Please, select server group to add new server to this group.";
const char* const kServerNameLengthText = "Server name must contain from 1 to 15 valid characters.";
const char* const kServerNameCharactersText =
    "Server name cannot contain characters \\/:*?\"<>| and cannot start with a period(.).";
const char* const kAlreadyAddedManuallyText = "Server name was already manually added.";
const char* const kAlreadyDiscoveredText = "Server name was already automatically added.";
const char* const kServerInGroupText = "Server name already listed in the group.";

QString Tr(const char* text) { return ServerGroupEditor::tr(text); }

// The item belongs to nobody yet; the caller has to put it in a tree or under a parent, or delete
// it.
QTreeWidgetItem* NewNameItem(const QString& name) { return new QTreeWidgetItem(QStringList{name}); }

void SetUpTree(QTreeWidget* tree, const char* header) {
    tree->setColumnCount(1);
    tree->setHeaderLabels({Tr(header)});
}

// Gives the direct children in display order, which is the server order that Commit stores.
QStringList ChildNames(const QTreeWidgetItem* node) {
    QStringList names;
    for (int i = 0; i < node->childCount(); ++i) names << node->child(i)->text(0);
    return names;
}

// The group an item of srvGroups belongs to: itself or its parent.
QTreeWidgetItem* GroupOf(QTreeWidgetItem* item) { return item->parent() ? item->parent() : item; }

}  // namespace

// The node for manually added servers is created outside the tree and joins it with the first
// valid name, so an empty node isn't shown. Until then the editor owns it.
ServerGroupEditor::ServerGroupEditor(QWidget* dialog, const ServerGroupWidgets& widgets, ServerGroupEditorHooks hooks)
    : dialog_(dialog),
      ui_(widgets),
      hooks_(std::move(hooks)),
      server_list_(widgets.srvList),
      server_groups_(widgets.srvGroups),
      added_manually_(NewNameItem(Tr(kAddedManuallyText))) {
    SetUpTree(ui_.srvGroups, "Server groups");
    SetUpTree(ui_.srvList, "Server list");
    connect(ui_.pushButtonRefreshServerList, &QPushButton::clicked, this, &ServerGroupEditor::OnRefreshServerList);
    connect(ui_.pushButtonUp, &QPushButton::clicked, this, &ServerGroupEditor::OnUp);
    connect(ui_.pushButtonDown, &QPushButton::clicked, this, &ServerGroupEditor::OnDown);
    connect(ui_.pushButtonMoveRight, &QPushButton::clicked, this, &ServerGroupEditor::OnRight);
    connect(ui_.pushButtonAddGroup, &QPushButton::clicked, this, &ServerGroupEditor::OnAddGroup);
    connect(ui_.pushButtonAddServer, &QPushButton::clicked, this, &ServerGroupEditor::OnAddServer);
    connect(ui_.pushButtonRemove, &QPushButton::clicked, this, &ServerGroupEditor::OnRemove);
}

// The trees may be gone before the editor, so server_list_ is tested to learn whether the left one
// still exists. A node that never joined the tree is deleted here in either case.
ServerGroupEditor::~ServerGroupEditor() {
    // An item in a destroyed tree went with it.
    if (!added_manually_in_tree_ || server_list_) delete added_manually_;
    // Clearing comes after the delete above. The other way round, the tree would delete the node
    // first and it would be deleted twice.
    if (server_list_) server_list_->clear();
    if (server_groups_) server_groups_->clear();
}

// Meant for one call per editor: it adds to the trees and the auto-connect box without emptying
// them, and doesn't reset groups_changed_.
void ServerGroupEditor::Load(KeldDev* record, bool device_mode) {
    record_ = record;
    device_mode_ = device_mode;
    working_groups_ = record ? record->GetServerGroups() : QList<KeldSrvGroup>{};

    QList<QTreeWidgetItem*> group_items;
    for (const KeldSrvGroup& group : working_groups_) {
        QTreeWidgetItem* item = NewNameItem(group.groupName);
        for (const QString& server : group.serverNames) item->addChild(NewNameItem(server));
        group_items << item;
        ui_.comboBoxAutoconnectTo->addItem(group.groupName);
    }
    ui_.srvGroups->insertTopLevelItems(0, group_items);

    // discovered_ is created only for a device. In profile mode it isn't, which is why
    // GroupContains and UpdateServerList accept a null node.
    if (device_mode_) {
        discovered_ = NewNameItem(Tr(kDiscoveredByTerminalText));
        for (const QString& server : record ? record->GetServerNames() : QStringList{})
            discovered_->addChild(NewNameItem(server));
        AddToServerList(discovered_);
    } else {
        ui_.pushButtonRefreshServerList->hide();
    }
    // A new server needs a group to go into, so the button waits for the first group.
    ui_.pushButtonAddServer->setEnabled(ui_.srvGroups->topLevelItemCount() > 0);
}

// Without changes this succeeds and does nothing. For a device the result is that of the send
// hook, and a missing hook counts as failure; for a profile a missing save hook is accepted.
// groups_changed_ stays set, so a call after a failed send tries again.
bool ServerGroupEditor::Commit() {
    if (!groups_changed_) return true;
    working_groups_ = GroupsOfTree();
    if (device_mode_) return hooks_.send_groups && hooks_.send_groups(working_groups_);
    if (record_) record_->SetServerGroups(working_groups_);
    if (hooks_.save_profiles) hooks_.save_profiles();
    return true;
}

void ServerGroupEditor::MarkGroupsChanged() {
    if (!groups_changed_) {
        groups_changed_ = true;
        ui_.pushButtonApply->setEnabled(true);
    }
    // Checked on each change and not just the first, because groups can come and go while the flag
    // is already set.
    ui_.pushButtonAddServer->setEnabled(ui_.srvGroups->topLevelItemCount() > 0);
}

// A null item contains nothing. Names are compared with case, so SRV1 and srv1 count as two
// servers.
bool ServerGroupEditor::GroupContains(const QTreeWidgetItem* item, const QString& name) {
    return item && ChildNames(item).contains(name);
}

// The disabled button doubles as the mark that a refresh is running: OnRefreshServerList tests it
// and UpdateServerList clears it.
void ServerGroupEditor::ShowRefreshWaiting() {
    ui_.pushButtonRefreshServerList->setText(Tr(kWaitAMomentText));
    ui_.pushButtonRefreshServerList->setEnabled(false);
}

void ServerGroupEditor::OnRefreshServerList() {
    // A refresh is already under way until the list is read again.
    if (!ui_.pushButtonRefreshServerList->isEnabled()) return;
    if (hooks_.request_refresh) hooks_.request_refresh();
}

// The button is restored before anything can return early, so a failed query doesn't leave it
// waiting.
void ServerGroupEditor::UpdateServerList() {
    ui_.pushButtonRefreshServerList->setText(Tr(kRefreshServerListText));
    ui_.pushButtonRefreshServerList->setEnabled(true);
    if (!discovered_) return;
    // takeChildren hands the items over to the caller, so they have to be deleted here. The
    // manually added servers hang under another node and are kept.
    qDeleteAll(discovered_->takeChildren());
    QStringList names;
    // A failed query may have filled part of the list, so it is dropped and the node ends up
    // empty.
    if (!record_ || !record_->QueryServerNames(names)) names.clear();
    for (const QString& name : names) discovered_->addChild(NewNameItem(name));
    SortServerList();
}

void ServerGroupEditor::OnUp() { MoveCurrentServer(-1); }

void ServerGroupEditor::OnDown() { MoveCurrentServer(+1); }

void ServerGroupEditor::MoveCurrentServer(int step) {
    QTreeWidgetItem* server = ui_.srvGroups->currentItem();
    // A group has no parent and can't be moved; only servers inside a group can.
    if (!server || !server->parent()) return;
    QTreeWidgetItem* group = server->parent();
    const int from = group->indexOfChild(server);
    const int to = from + step;
    // In a group of three, moving index 0 up gives -1 and moving index 2 down gives 3; both are
    // ignored.
    if (to < 0 || to >= group->childCount()) return;
    group->takeChild(from);
    // The index counts in the list without the moved server, which works in both directions:
    // taking A from A, B, C and inserting it at 1 gives B, A, C.
    group->insertChild(to, server);
    // Taking the item out loses its place as the current one. Restoring it lets repeated clicks
    // move the same server.
    ui_.srvGroups->setCurrentItem(server);
    MarkGroupsChanged();
}

void ServerGroupEditor::OnRight() {
    QTreeWidgetItem* source = ui_.srvList->currentItem();
    if (!source) {
        ConsoleBox::Warning(nullptr, Tr(kSelectServerText));
        return;
    }
    QTreeWidgetItem* target = ui_.srvGroups->currentItem();
    if (!target) {
        ConsoleBox::Warning(nullptr, Tr(kSelectTargetGroupText));
        return;
    }
    QTreeWidgetItem* group = GroupOf(target);
    // A single server that is already in the group brings a warning, while a whole node is copied
    // with its duplicates skipped silently: A, B and C into a group holding B adds A and C. The
    // left list keeps its items, since new ones are made.
    if (source->parent()) {
        if (GroupContains(group, source->text(0)))
            ConsoleBox::Warning(nullptr, Tr(kAlreadyInGroupText));
        else
            group->addChild(NewNameItem(source->text(0)));
    } else {
        for (const QString& name : ChildNames(source))
            if (!GroupContains(group, name)) group->addChild(NewNameItem(name));
    }
    MarkGroupsChanged();
}

void ServerGroupEditor::OnAddGroup() {
    const std::optional<QString> text =
        ConsoleBox::GetText(dialog_, Tr("Add server group"), Tr("Enter server group name:"));
    // No text means the user cancelled, which is not the same as an empty name; that one goes on
    // to the check and gets a message.
    if (!text) return;
    const QString name = text->trimmed();
    switch (check_group_name(name)) {
    case GroupNameCheck::kBadLength: ConsoleBox::Warning(nullptr, Tr(kGroupNameLengthText)); return;
    case GroupNameCheck::kNotAlphanumeric: ConsoleBox::Warning(nullptr, Tr(kGroupNameCharactersText)); return;
    case GroupNameCheck::kValid: break;
    }
    // Names have to be unique because RemoveGroup finds the entry in the auto-connect box by name.
    for (int i = 0; i < ui_.srvGroups->topLevelItemCount(); ++i)
        if (ui_.srvGroups->topLevelItem(i)->text(0) == name) {
            ConsoleBox::Warning(nullptr, Tr(kGroupExistsText));
            return;
        }
    ui_.srvGroups->addTopLevelItem(NewNameItem(name));
    ui_.comboBoxAutoconnectTo->addItem(name);
    MarkGroupsChanged();
}

// Puts the new name in the left list and then in the selected group. A name the left list already
// knows ends the method with a message and leaves the groups alone; such a server is added with
// OnRight.
void ServerGroupEditor::OnAddServer() {
    QTreeWidgetItem* target = ui_.srvGroups->currentItem();
    if (!target) {
        ConsoleBox::Warning(nullptr, Tr(kSelectGroupForServerText));
        return;
    }
    const std::optional<QString> text =
        ConsoleBox::GetText(dialog_, Tr("Add Korrel server"), Tr("NetBIOS computer name or IP address:"));
    if (!text) return;
    const QString name = text->trimmed();
    switch (check_server_name(name)) {
    case ServerNameCheck::kBadLength: ConsoleBox::Warning(nullptr, Tr(kServerNameLengthText)); return;
    case ServerNameCheck::kBadCharacter: ConsoleBox::Warning(nullptr, Tr(kServerNameCharactersText)); return;
    case ServerNameCheck::kValid: break;
    }
    if (!added_manually_in_tree_) {
        AddToServerList(added_manually_);
        // Records that the tree now holds the node, which the destructor needs to know before
        // deleting it.
        added_manually_in_tree_ = true;
    }
    if (GroupContains(added_manually_, name)) {
        ConsoleBox::Information(nullptr, Tr(kAlreadyAddedManuallyText));
        return;
    }
    if (GroupContains(discovered_, name)) {
        ConsoleBox::Information(nullptr, Tr(kAlreadyDiscoveredText));
        return;
    }
    added_manually_->addChild(NewNameItem(name));
    SortServerList();

    QTreeWidgetItem* group = GroupOf(target);
    // The server stays in the left list even so, but the groups are unchanged and aren't marked.
    if (GroupContains(group, name)) {
        ConsoleBox::Information(nullptr, Tr(kServerInGroupText));
        return;
    }
    // With a group selected the server goes to its end; with a server selected it goes right after
    // that one, so selecting index 1 puts the new server at index 2.
    if (target == group) {
        group->addChild(NewNameItem(name));
        group->setExpanded(true);
    } else {
        group->insertChild(group->indexOfChild(target) + 1, NewNameItem(name));
    }
    // The button is disabled while there are no groups, by LoadConnections or OnRemove, and has to
    // come back once a group has a server.
    if (!ui_.radioButtonAutoconnectTo->isEnabled()) ui_.radioButtonAutoconnectTo->setEnabled(true);
    MarkGroupsChanged();
}

// Removes the selected server or group. Taking the last server out of a group removes the group as
// well, so removal doesn't leave an empty one behind.
void ServerGroupEditor::OnRemove() {
    QTreeWidgetItem* current = ui_.srvGroups->currentItem();
    if (!current) return;
    // The group is fetched first, because current is no longer valid after the delete.
    if (QTreeWidgetItem* group = current->parent()) {
        delete current;
        if (group->childCount() > 0) {
            MarkGroupsChanged();
            return;
        }
        current = group;
    }
    RemoveGroup(current);

    // With the last group gone, auto-connect has no target, so the choice moves to the manual
    // options.
    if (ui_.comboBoxAutoconnectTo->count() == 0) {
        // A checked exclusive radio button can be unchecked only alone.
        QRadioButton* autoconnect = ui_.radioButtonAutoconnectTo;
        autoconnect->setAutoExclusive(false);
        autoconnect->setChecked(false);
        autoconnect->setAutoExclusive(true);
        autoconnect->setEnabled(false);
        // Called directly, so the dependent widgets are updated even if the button was already
        // unchecked and sent no signal.
        if (hooks_.auto_radio_checked) hooks_.auto_radio_checked(false);
        ui_.radioButtonManualConnectionOptions->setChecked(true);
    }
    MarkGroupsChanged();
}

// The name is looked up before the delete, since the item holds the text.
void ServerGroupEditor::RemoveGroup(QTreeWidgetItem* group) {
    const int combo_index =
        ui_.comboBoxAutoconnectTo->findText(group->text(0), Qt::MatchExactly | Qt::MatchCaseSensitive);
    delete group;  // with its servers, out of srvGroups
    if (combo_index >= 0) ui_.comboBoxAutoconnectTo->removeItem(combo_index);
}

// Sorts the left list only. The order in srvGroups is the user's own and is what GroupsOfTree
// returns.
void ServerGroupEditor::SortServerList() {
    ui_.srvList->sortItems(0, Qt::AscendingOrder);
    ui_.srvList->expandAll();
}

// The tree takes ownership of the node.
void ServerGroupEditor::AddToServerList(QTreeWidgetItem* node) {
    ui_.srvList->addTopLevelItem(node);
    SortServerList();
}

// Reads the groups back in display order, including groups that have no servers yet.
QList<KeldSrvGroup> ServerGroupEditor::GroupsOfTree() const {
    QList<KeldSrvGroup> groups;
    for (int i = 0; i < ui_.srvGroups->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = ui_.srvGroups->topLevelItem(i);
        KeldSrvGroup group(item->text(0));
        group.serverNames = ChildNames(item);
        groups << group;
    }
    return groups;
}

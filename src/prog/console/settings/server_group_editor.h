// The "Server groups" page of the P610 and Z610 settings dialogs: the tree
// of servers the console knows for the device (those it discovered and
// those typed in here), the tree of the device's server groups, and the
// group names offered by "Autoconnect to:". Both dialogs use this one
// helper; it keeps the working group list and whether the trees changed.
#pragma once

#include "clientlib/qt/server_group.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class KeldDev;
class QComboBox;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

inline constexpr const char* kDiscoveredByTerminalText = "Discovered by terminal";
inline constexpr const char* kAddedManuallyText = "Added manually";
inline constexpr const char* kRefreshServerListText = "Refresh server list";
inline constexpr const char* kWaitAMomentText = "Wait a moment...";

// The widgets the editor drives, by the object names of the settings forms.
struct ServerGroupWidgets {
    QTreeWidget* srvList = nullptr;
    QTreeWidget* srvGroups = nullptr;
    QComboBox* comboBoxAutoconnectTo = nullptr;
    QRadioButton* radioButtonAutoconnectTo = nullptr;
    QRadioButton* radioButtonManualConnectionOptions = nullptr;
    QPushButton* pushButtonRefreshServerList = nullptr;
    QPushButton* pushButtonUp = nullptr;
    QPushButton* pushButtonDown = nullptr;
    QPushButton* pushButtonMoveRight = nullptr;
    QPushButton* pushButtonAddGroup = nullptr;
    QPushButton* pushButtonAddServer = nullptr;
    QPushButton* pushButtonRemove = nullptr;
    QPushButton* pushButtonApply = nullptr;
};

// The same widgets of any settings form that names them so.
template <class Form>
ServerGroupWidgets ServerGroupWidgetsOf(const Form& ui) {
    return {ui.srvList,
            ui.srvGroups,
            ui.comboBoxAutoconnectTo,
            ui.radioButtonAutoconnectTo,
            ui.radioButtonManualConnectionOptions,
            ui.pushButtonRefreshServerList,
            ui.pushButtonUp,
            ui.pushButtonDown,
            ui.pushButtonMoveRight,
            ui.pushButtonAddGroup,
            ui.pushButtonAddServer,
            ui.pushButtonRemove,
            ui.pushButtonApply};
}

// What the editor asks of its dialog.
struct ServerGroupEditorHooks {
    // The request half of the refresh button: asks the device to look for
    // servers again (it calls ShowRefreshWaiting and, later, UpdateServerList).
    std::function<void()> request_refresh;
    // The dialog's enable rule of the autoconnect choice.
    std::function<void(bool on)> auto_radio_checked;
    // Device mode: sends the groups; true when the device took them.
    std::function<bool(const QList<KeldSrvGroup>& groups)> send_groups;
    // Profile mode: saves the profile file.
    std::function<void()> save_profiles;
};

class ServerGroupEditor : public QObject {
    Q_OBJECT

public:
    // Sets up the trees and connects the page's buttons to the slots below.
    // `dialog` parents the input dialogs. The widgets belong to the dialog.
    ServerGroupEditor(QWidget* dialog, const ServerGroupWidgets& widgets, ServerGroupEditorHooks hooks);
    // Deletes "Added manually" and clears both trees.
    ~ServerGroupEditor() override;
    ServerGroupEditor(const ServerGroupEditor&) = delete;
    ServerGroupEditor& operator=(const ServerGroupEditor&) = delete;

    // Fills the trees and the autoconnect names from the record's groups
    // (and, in device mode, the servers the device discovered). The dialog
    // holds the record for the editor's lifetime; it sets the autoconnect
    // choice after this.
    void Load(KeldDev* record, bool device_mode);
    // On Apply, when the groups changed: the working list is rebuilt from
    // srvGroups, then stored in the profile or sent. False when the send
    // failed (the dialog stays open).
    bool Commit();

    const QList<KeldSrvGroup>& WorkingGroups() const { return working_groups_; }
    bool GroupsChanged() const { return groups_changed_; }
    // The first time, sets the groups-changed flag and enables Apply; every
    // time, enables "Add server..." exactly when a group exists.
    void MarkGroupsChanged();
    static bool GroupContains(const QTreeWidgetItem* item, const QString& name);

    // The refresh button waits for the device: "Wait a moment...", disabled.
    void ShowRefreshWaiting();

public slots:
    void OnRefreshServerList();
    // Reads the device's discovered servers again; blocks up to a second.
    void UpdateServerList();
    void OnUp();
    void OnDown();
    void OnRight();
    void OnAddGroup();
    void OnAddServer();
    void OnRemove();

private:
    void MoveCurrentServer(int step);
    void SortServerList();
    void AddToServerList(QTreeWidgetItem* node);
    void RemoveGroup(QTreeWidgetItem* group);
    QList<KeldSrvGroup> GroupsOfTree() const;

    QWidget* dialog_;
    ServerGroupWidgets ui_;
    ServerGroupEditorHooks hooks_;
    // Guard the destructor against trees already destroyed.
    QPointer<QTreeWidget> server_list_;
    QPointer<QTreeWidget> server_groups_;
    KeldDev* record_ = nullptr;
    bool device_mode_ = false;
    QTreeWidgetItem* discovered_ = nullptr;  // device mode only; in the tree
    QTreeWidgetItem* added_manually_;        // in the tree once a name is typed
    bool added_manually_in_tree_ = false;
    QList<KeldSrvGroup> working_groups_;
    bool groups_changed_ = false;
};

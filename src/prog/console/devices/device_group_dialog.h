// Creates or edits a named group of network access devices of one family:
// two lists with move buttons, stored in the console settings.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include "ui_device_group_dialog.h"

class DeviceGroup;
class HvConsoleSettings;
class KeldDev;
class QListWidget;
class QPushButton;

// The tree item types of the two family nodes.
inline constexpr int kDeviceGroupFamilyP = 8;
inline constexpr int kDeviceGroupFamilyZ = 13;

class DeviceGroupDialog : public QDialog {
    Q_OBJECT

public:
    // `group` is edited in place, or null for a new one; `family` is
    // kDeviceGroupFamilyP or kDeviceGroupFamilyZ. `settings` null: the main
    // window's.
    DeviceGroupDialog(QWidget* parent, DeviceGroup* group, int family, HvConsoleSettings* settings = nullptr);

    // The discovery's current records. Members of an edited group that are
    // not among them stay in "Group devices", disabled, by serial number.
    void FillDevices(const QList<KeldDev*>& devices);

    // The name the dialog ended with.
    const QString& GroupName() const { return group_name_; }

    Ui_DeviceGroupDialog ui;
    QPushButton* actionButton = nullptr;

public slots:
    void ContentChanged(const QString& text);
    void RightClicked();
    void LeftClicked();
    void AllRightClicked();
    void AllLeftClicked();
    void CreateClicked();

private:
    void Move(QListWidget* from, QListWidget* to);
    DeviceGroup* FindGroup(const QString& name) const;
    void RemoveGroup(const QString& name);

    QString group_name_;
    QString description_;
    DeviceGroup* group_;
    int family_;
    HvConsoleSettings* settings_;
};

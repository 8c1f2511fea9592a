// The host's USB topology as a tree: root hubs, every port of every hub
// (connected or not), devices, and the interfaces of devices whose class is
// given per interface. Built from sysfs at once and never re-read; only the
// station codes of column 10 change afterwards.
#pragma once

#include "clientlib/usb_conf.h"
#include "console/usb/usb_device_info.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

class UsbTreeItem {
public:
    // The empty path builds the invisible root, whose children are the root
    // hubs. `root` prefixes every file-system access, never a stored path.
    UsbTreeItem(const QString& path, UsbTreeItem* parent, const QString& root = {});
    ~UsbTreeItem();
    UsbTreeItem(const UsbTreeItem&) = delete;
    UsbTreeItem& operator=(const UsbTreeItem&) = delete;

    // None for a row out of range.
    UsbTreeItem* Child(int row) const;
    int ChildCount() const;
    // 0 for the root, -1 when the parent does not list this node.
    int Row() const;
    UsbTreeItem* Parent() const { return parent; }
    // None for the root.
    const UsbDeviceInfo* Info() const { return info.get(); }
    // Invalid for the root.
    QVariant Data(int column) const;
    // Column 10 of the node, and of all its descendants when `recursive`;
    // false for the root.
    bool SetCode(const QString& text, bool recursive);

    // Takes each node's code from the assignment file; below an assigned
    // node the codes are "-1" and nothing is looked up.
    void LoadAssignments(const UsbConfFiles& files);
    // Adds a line for every assigned node, none below one; false when any
    // line could not be added. The caller commits the writer.
    bool SaveAssignments(UsbConfWriter& writer) const;

private:
    void AddChildren(const QString& path, const QString& root);
    void AddChild(const QString& path, const QString& root);

    std::unique_ptr<UsbDeviceInfo> info;
    std::vector<std::unique_ptr<UsbTreeItem>> children;
    UsbTreeItem* parent;
};

// The USB device tree as an item model: one row per node, the eleven texts
// as columns, and column 10 ("Station") editable with the rules of the
// station codes.
#pragma once

#include "console/usb/usb_class_table.h"
#include "console/usb/usb_page_paths.h"
#include "console/usb/usb_tree_item.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <QStringList>

#include <memory>

class USBModel : public QAbstractItemModel {
    Q_OBJECT

public:
    explicit USBModel(UsbPagePaths paths = {});
    ~USBModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

public slots:
    // Replaces the whole assignment file with the tree's assigned nodes.
    void saveConfig();
    // Builds the tree again from sysfs and the assignment file.
    void refresh();

private:
    UsbTreeItem* Node(const QModelIndex& index) const;
    std::unique_ptr<UsbTreeItem> BuildTree() const;
    QString StationText(const UsbTreeItem* node) const;
    // dataChanged over column 10 of every row below `index`.
    void SignalSubtree(const QModelIndex& index);

    UsbPagePaths paths_;
    std::unique_ptr<UsbTreeItem> rootItem;
    UsbClassTable classTable;
    QStringList headers;
    QIcon assignedIcon;
    QIcon unassignedIcon;
};

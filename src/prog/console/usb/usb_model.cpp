/*
 * Presents the USB device tree to Qt views and lets the user edit the station column. Each valid
 * index carries a pointer to its tree node, and the invalid index stands for the hidden root, so
 * lookups go straight from index to node. Texts, icons and fonts are worked out from the node's
 * stored strings on each request. Edits change only the tree in memory until saveConfig writes
 * them; refresh rebuilds the tree from sysfs and the file, which drops unsaved edits.
 */
#include "console/usb/usb_model.h"

#include <QColor>
#include <QCoreApplication>
#include <QFont>

namespace {

constexpr int kStation = UsbColumnIndex(UsbColumn::kStation);
constexpr int kClass = UsbColumnIndex(UsbColumn::kClass);
// Codes above this are sessions of another kind and cannot be edited here.
constexpr int kLastCardStation = 399;
// Station code of a node that follows an assigned node above it. The class column uses the same
// text for an empty port, so the column decides the meaning.
const QString kBelowAssigned = "-1";

QString Tr(const char* text) { return QCoreApplication::translate("USBModel", text); }

// The root has no Info and gives an empty text.
QString NodeText(const UsbTreeItem* node, int column) { return node->Info() ? node->Info()->Value(column) : QString(); }

// Hubs, devices with per-interface classes and empty ports carry a station.
bool ShowsStation(const UsbTreeItem* node) {
    const QString device_class = NodeText(node, kClass);
    return device_class == "00" || device_class == "09" || device_class == kUsbNotConnectedClass;
}

}  // namespace

// Members are initialised in the order the class declares them, not the order of this list.
// BuildTree and classTable both read paths_, so it has to be declared before rootItem and
// classTable.
USBModel::USBModel(UsbPagePaths paths)
    : QAbstractItemModel(nullptr),
      paths_(std::move(paths)),
      rootItem(BuildTree()),
      classTable(paths_.icon_folder),
      headers{Tr("Sysfs path"), Tr("Class"),         Tr("Product"),   Tr("Manufacturer"),
              Tr("Version"),    Tr("Speed (Mbps)"),  Tr("Max power"), Tr("Max children"),
              Tr("Bus Number"), Tr("N. Interfaces"), Tr("Station")},
      assignedIcon(":/images/assigned.png"),
      unassignedIcon(":/images/unassigned.png") {}

USBModel::~USBModel() = default;

std::unique_ptr<UsbTreeItem> USBModel::BuildTree() const {
    auto root = std::make_unique<UsbTreeItem>(QString(), nullptr, paths_.SysfsRoot());
    root->LoadAssignments(paths_.files);
    return root;
}

UsbTreeItem* USBModel::Node(const QModelIndex& index) const {
    return index.isValid() ? static_cast<UsbTreeItem*>(index.internalPointer()) : rootItem.get();
}

QModelIndex USBModel::index(int row, int column, const QModelIndex& parent) const {
    // Only column 0 has children, in agreement with rowCount.
    if (column < 0 || column >= columnCount() || (parent.isValid() && parent.column() != 0)) return {};
    UsbTreeItem* child = Node(parent)->Child(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex USBModel::parent(const QModelIndex& index) const {
    if (!index.isValid()) return {};
    UsbTreeItem* up = Node(index)->Parent();
    // The root has no index of its own, so hubs at the top level report an invalid parent.
    if (!up || up == rootItem.get()) return {};
    return createIndex(up->Row(), 0, up);
}

int USBModel::rowCount(const QModelIndex& parent) const {
    // An invalid index has column -1 and passes this test, which lets the view ask for the
    // top-level rows.
    if (parent.column() > 0) return 0;
    return Node(parent)->ChildCount();
}

int USBModel::columnCount(const QModelIndex&) const { return static_cast<int>(headers.size()); }

QString USBModel::StationText(const UsbTreeItem* node) const {
    QString text = NodeText(node, kStation);
    // A node that follows another shows the code of the nearest node above with one of its own:
    // below a hub at "17", a port stored as "-1" reads "Card 1, Station 1".
    if (text == kBelowAssigned) {
        const UsbTreeItem* up = node->Parent();
        while (up && NodeText(up, kStation) == kBelowAssigned) up = up->Parent();
        text = up ? NodeText(up, kStation) : QString();
    }
    if (text == kBelowAssigned) return " - ";
    if (text == "0") return Tr("Default");
    if (text == "-2") return Tr("Host station");
    if (text == "-3") return Tr("Shared read-write");
    if (text == "-4") return Tr("Shared read-only");
    const int code = text.toInt();
    if (code > kLastCardStation) return Tr("session %1").arg(code);
    // The low four bits are the station and the rest is the card: 17 gives card 1, station 1, and
    // 399 gives card 24, station 15.
    return Tr("Card %1, Station %2").arg(code >> 4).arg(code & 15);
}

QVariant USBModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const UsbTreeItem* node = Node(index);
    const int column = index.column();
    const QString text = NodeText(node, column);
    const QString device_class = NodeText(node, kClass);
    switch (role) {
    case Qt::DisplayRole:
        if (column == kClass) return classTable.Name(device_class);
        if (column == kStation) return ShowsStation(node) ? QVariant(StationText(node)) : QVariant();
        return text;
    case Qt::DecorationRole:
        if (column == 0) {
            const QIcon icon = classTable.Icon(device_class);
            return icon.isNull() ? QVariant() : QVariant(icon);
        }
        // Tests the stored text, not the resolved one, so a node at "-1" gets the assigned icon as
        // well.
        if (column == kStation && ShowsStation(node)) return text == "0" ? unassignedIcon : assignedIcon;
        return {};
    case Qt::FontRole:
        if (column == kStation && text == kBelowAssigned) {
            QFont font;
            font.setItalic(true);
            return font;
        }
        return {};
    case Qt::ForegroundRole:
        if (column == kStation && text == kBelowAssigned) return QColor(Qt::lightGray);
        return {};
    default: return {};
    }
}

Qt::ItemFlags USBModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    const Qt::ItemFlags plain = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (index.column() != kStation) return plain;
    const QString text = NodeText(Node(index), kStation);
    // A node that follows an upper one is read-only; the upper node has to be changed first.
    if (text.toInt() > kLastCardStation || text == kBelowAssigned) return plain;
    return plain | Qt::ItemIsEditable;
}

bool USBModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != kStation || role != Qt::EditRole) return false;
    UsbTreeItem* node = Node(index);
    const QString code = value.toString();
    // "Default" clears the branch; an assignment makes the branch follow it.
    node->SetCode(code == "0" ? QString("0") : kBelowAssigned, true);
    // Must come second: the call above also overwrites this node. For "17" the whole branch goes
    // to "-1" first, then this node alone gets "17", so earlier codes below it are lost.
    node->SetCode(code, false);
    emit dataChanged(index, index);
    // Nodes below show a text derived from this one and need repainting too. The walk starts from
    // column 0 because the station cell itself reports no rows.
    SignalSubtree(index.siblingAtColumn(0));
    return true;
}

void USBModel::SignalSubtree(const QModelIndex& index) {
    const int rows = rowCount(index);
    if (rows == 0) return;
    // A dataChanged range has to lie under a single parent, hence one signal for each group of
    // siblings.
    emit dataChanged(this->index(0, kStation, index), this->index(rows - 1, kStation, index));
    for (int row = 0; row < rows; ++row) SignalSubtree(this->index(row, 0, index));
}

QVariant USBModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headers.size())
        return headers[section];
    return {};
}

void USBModel::saveConfig() {
    // One commit of the whole tree: a reader sees the old file or the new.
    UsbConfWriter writer(paths_.files);
    rootItem->SaveAssignments(writer);
    writer.Commit();
}

void USBModel::refresh() {
    // Existing indexes point into the old tree, which the assignment destroys; the reset makes
    // views drop them.
    beginResetModel();
    rootItem = BuildTree();
    endResetModel();
}

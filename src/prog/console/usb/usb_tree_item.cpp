/*
 * Reads the USB topology by recursion: each constructor fills its own node and then creates its
 * children, so a finished node is a finished subtree. Station codes then travel between the nodes
 * and the assignment file, in by LoadAssignments and out by SaveAssignments. Both stop at the
 * first assigned node of a branch, whose code stands for everything below it. The root is the one
 * node without info, and the methods test info to tell it apart.
 */
#include "console/usb/usb_tree_item.h"

#include "clientlib/usb_settings.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace {

const QString kClassPerInterface = "00";

}  // namespace

UsbTreeItem::UsbTreeItem(const QString& path, UsbTreeItem* parent, const QString& root) : parent(parent) {
    AddChildren(path, root);
}

UsbTreeItem::~UsbTreeItem() = default;

void UsbTreeItem::AddChildren(const QString& path, const QString& root) {
    if (path.isEmpty()) {
        const QString bus = QString::fromLatin1(kUsbSysfsPrefix);
        QStringList hubs = QDir(root + bus).entryList({"usb*"}, QDir::Dirs | QDir::NoDotAndDotDot);
        // Plain text order, so usb10 comes between usb1 and usb2.
        std::sort(hubs.begin(), hubs.end(), [](const QString& a, const QString& b) { return a.compare(b) < 0; });
        for (const QString& hub : hubs) AddChild(bus + hub, root);
        return;
    }
    info = std::make_unique<UsbDeviceInfo>(path, root);
    const QString name = info->Value(UsbColumnIndex(UsbColumn::kName));
    if (info->Value(UsbColumnIndex(UsbColumn::kClass)) == kClassPerInterface) {
        // The interfaces of configuration 1; another active configuration
        // leaves these directories missing, so they show as not connected.
        const int interfaces = info->IntValue(UsbColumnIndex(UsbColumn::kInterfaces));
        // Interface numbers start at 0: device 1-2 with two interfaces gets the children 1-2:1.0
        // and 1-2:1.1.
        for (int i = 0; i < interfaces; ++i) AddChild(QString("%1/%2:1.%3").arg(path, name).arg(i), root);
    }
    const int ports = info->IntValue(UsbColumnIndex(UsbColumn::kMaxChildren));
    const bool root_hub = name.startsWith("usb");
    const QString bus_number = QString(name).remove("usb");
    for (int i = 1; i <= ports; ++i) {
        // Port numbers start at 1. Port 2 of usb1 becomes usb1/1-2, while port 3 of the hub 1-2
        // becomes 1-2/1-2.3.
        AddChild(
            root_hub ? QString("%1/%2-%3").arg(path, bus_number).arg(i) : QString("%1/%2.%3").arg(path, name).arg(i),
            root);
    }
}

void UsbTreeItem::AddChild(const QString& path, const QString& root) {
    children.push_back(std::make_unique<UsbTreeItem>(path, this, root));
}

UsbTreeItem* UsbTreeItem::Child(int row) const {
    return row >= 0 && row < ChildCount() ? children[static_cast<std::size_t>(row)].get() : nullptr;
}

int UsbTreeItem::ChildCount() const { return static_cast<int>(children.size()); }

int UsbTreeItem::Row() const {
    if (!parent) return 0;
    const auto& siblings = parent->children;
    // A child is constructed before it is put into the list, so Row gives -1 until its parent's
    // AddChild has finished.
    const auto found =
        std::find_if(siblings.begin(), siblings.end(), [this](const auto& c) { return c.get() == this; });
    return found == siblings.end() ? -1 : static_cast<int>(found - siblings.begin());
}

QVariant UsbTreeItem::Data(int column) const { return info ? QVariant(info->Value(column)) : QVariant(); }

bool UsbTreeItem::SetCode(const QString& text, bool recursive) {
    if (!info) return false;
    if (recursive)
        for (const auto& child : children) child->SetCode(text, true);
    info->SetCode(text);
    return true;
}

void UsbTreeItem::LoadAssignments(const UsbConfFiles& files) {
    if (info) {
        const int code = usb_conf_lookup(QFile::encodeName(info->Path()).toStdString(), files);
        if (code != 0) {
            // This first call also sets the node itself to "-1", so its own code must follow. With
            // code 3 the node ends as "3" and its descendants as "-1".
            SetCode("-1", true);
            SetCode(QString::number(code), false);
            return;
        }
    }
    for (const auto& child : children) child->LoadAssignments(files);
}

bool UsbTreeItem::SaveAssignments(UsbConfWriter& writer) const {
    if (info) {
        const int code = info->IntValue(UsbColumnIndex(UsbColumn::kStation));
        // Returning here keeps the "-1" of the descendants out of the file; being nonzero, they
        // would otherwise be written as assignments.
        if (code != 0) return writer.Add(QFile::encodeName(info->Path()).toStdString(), code);
    }
    bool all = true;
    // The call stands left of the &&, so the remaining children are still saved after one has
    // failed.
    for (const auto& child : children) all = child->SaveAssignments(writer) && all;
    return all;
}

// The texts of one node of the host's USB tree, read from sysfs once when
// the node is built. Paths are the logical "/sys/bus/usb/devices/..." forms;
// `root` only moves where the file system is read (tests pass a folder).
#pragma once

#include <QString>
#include <QStringList>

// Columns of a node's texts, as the USB page shows them.
enum class UsbColumn : int {
    kName = 0,
    kClass = 1,
    kProduct = 2,
    kManufacturer = 3,
    kVersion = 4,
    kSpeed = 5,
    kMaxPower = 6,
    kMaxChildren = 7,
    kBusNumber = 8,
    kInterfaces = 9,
    kStation = 10,
};
inline constexpr int kUsbColumnCount = 11;
constexpr int UsbColumnIndex(UsbColumn column) { return static_cast<int>(column); }

// Column 1 of a node with no directory behind it.
inline constexpr const char* kUsbNotConnectedClass = "-1";

class UsbDeviceInfo {
public:
    explicit UsbDeviceInfo(const QString& path, const QString& root = {});

    // Empty for a column out of range.
    QString Value(int column) const;
    // The text as a decimal integer, 0 when it is no number.
    int IntValue(int column) const;
    void SetCode(const QString& text);
    QStringList Values() const { return values; }
    // The full logical path the node was built from.
    QString Path() const { return parentPath + "/" + values[0]; }

    // The attribute's first line with its white space simplified; empty when
    // the file does not open.
    static QString ReadAttribute(const QString& directory, const QString& name);

private:
    QString parentPath;
    QStringList values;
};

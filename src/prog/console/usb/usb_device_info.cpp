/*
 * Collects the eleven texts of one tree node, from the attribute files of its directory or,
 * without a directory, from fixed placeholders. The constructor does all the reading, and both of
 * its branches append in UsbColumn order, because the other methods find a text by its position
 * alone. Afterwards only the station code changes, through SetCode.
 */
#include "console/usb/usb_device_info.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

UsbDeviceInfo::UsbDeviceInfo(const QString& path, const QString& root) {
    // "/sys/bus/usb/devices/usb1/1-1" splits into the parent ending in "usb1" and the name "1-1";
    // Path() joins them again.
    const int slash = path.lastIndexOf('/');
    parentPath = slash < 0 ? QString() : path.left(slash);
    const QString name = path.mid(slash + 1);
    const QString directory = root + path;
    if (!path.isEmpty() && QFileInfo(directory).isDir()) {
        // An interface directory has bInterfaceClass; a device has none and falls back to
        // bDeviceClass.
        QString device_class = ReadAttribute(directory, "bInterfaceClass");
        if (device_class.isEmpty()) device_class = ReadAttribute(directory, "bDeviceClass");
        values << name << device_class;
        // Columns 2 to 9.
        for (const char* attribute :
             {"product", "manufacturer", "version", "speed", "bMaxPower", "maxchild", "busnum", "bNumInterfaces"})
            values << ReadAttribute(directory, attribute);
        values << "0";
        return;
    }
    values << name << kUsbNotConnectedClass << QCoreApplication::translate("UsbDeviceInfo", "Not connected");
    for (int column = UsbColumnIndex(UsbColumn::kManufacturer); column <= UsbColumnIndex(UsbColumn::kInterfaces);
         ++column)
        values << QString();
    values << "0";
}

QString UsbDeviceInfo::Value(int column) const {
    return column >= 0 && column < values.size() ? values[column] : QString();
}

int UsbDeviceInfo::IntValue(int column) const { return Value(column).toInt(); }

void UsbDeviceInfo::SetCode(const QString& text) { values[UsbColumnIndex(UsbColumn::kStation)] = text; }

QString UsbDeviceInfo::ReadAttribute(const QString& directory, const QString& name) {
    // Resolves symbolic links, and is empty when the directory does not exist.
    const QString canonical = QFileInfo(directory).canonicalFilePath();
    if (canonical.isEmpty()) return {};
    QFile file(QString("%1/%2").arg(canonical, name));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    // Sysfs attributes are short; a longer line is cut rather than read whole.
    return QString::fromLocal8Bit(file.readLine(4096)).simplified();
}

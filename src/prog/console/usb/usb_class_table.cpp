#include "console/usb/usb_class_table.h"

#include <QCoreApplication>
#include <QPixmap>

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("UsbClassTable", text); }

}  // namespace

UsbClassTable::UsbClassTable(const QString& icon_folder) : icon_folder_(icon_folder) {
    Add("00", Tr("Device"), "device.png");
    Add("01", Tr("Audio"), "audio.png");
    Add("02", Tr("Communications"), "network.png");
    Add("03", Tr("HID"), "mouse.png");
    Add("06", Tr("Image"), "camera.png");
    Add("07", Tr("Printer"), "printer.png");
    Add("08", Tr("Mass Storage"), "pendrive.png");
    Add("09", Tr("USB Hub"), "hub.png");
    Add("0b", Tr("Smart Card"), "key.png");
    Add("0e", Tr("Video"), "tv.png");
    Add("e0", Tr("Wireless"), "wireless.png");
}

void UsbClassTable::Add(const QString& code, const QString& name, const QString& icon_file) {
    // The folder is given with its trailing slash. Read at once, so that a
    // missing file gives no icon rather than one that draws nothing.
    const QPixmap picture(QString(icon_folder_ + "%1").arg(icon_file));
    table_.insert(code, UsbClassEntry{name, icon_file, picture.isNull() ? QIcon() : QIcon(picture)});
}

QString UsbClassTable::Name(const QString& code) const { return table_.value(code).name; }

QIcon UsbClassTable::Icon(const QString& code) const { return table_.value(code).icon; }

// Every file the USB page reads or writes, in one place; the defaults are
// the host's, tests point each at a folder of their own.
#pragma once

#include "clientlib/usb_conf.h"
#include "config/config_file.h"
#include "console/usb/korrel_status.h"
#include "console/usb/usb_class_table.h"

#include <QString>

#include <string>

struct UsbPagePaths {
    UsbConfFiles files;  // usb.conf and the prefix of every sysfs read
    QString icon_folder = QString::fromLatin1(kUsbIconFolder);
    QString status_file = QString::fromLatin1(kKorrelStatusPath);
    std::string korrel_conf = kKorrelConfPath;

    QString SysfsRoot() const { return QString::fromStdString(files.root); }
};

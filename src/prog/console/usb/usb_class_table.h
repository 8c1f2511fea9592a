// The USB class codes the USB page names, with their icons. Kept apart from
// the tree so that the tree needs no GUI; the icon folder is a parameter so
// that tests can point it at the build's pictures.
#pragma once

#include <QIcon>
#include <QMap>
#include <QString>

// Where the project installs the class icons.
inline constexpr const char* kUsbIconFolder = "/usr/share/halvermoot//images/";

struct UsbClassEntry {
    QString name;
    QString iconFile;
    QIcon icon;
};

class UsbClassTable {
public:
    explicit UsbClassTable(const QString& icon_folder = kUsbIconFolder);

    // Keyed on two lower-case hex digits, as sysfs writes them.
    void Add(const QString& code, const QString& name, const QString& icon_file);
    // Empty for a code not in the table.
    QString Name(const QString& code) const;
    // Null for a code not in the table.
    QIcon Icon(const QString& code) const;

private:
    QString icon_folder_;
    QMap<QString, UsbClassEntry> table_;
};

// Lists the firmware files of the boot folder and lets the administrator
// pick one that fits the selected devices' model.
#pragma once

#include <QDialog>
#include <QString>

class QDialogButtonBox;
class QTreeWidget;
class QTreeWidgetItem;

// The folder the boot image server serves the devices' images from.
inline constexpr const char* kFirmwareBootFolder = "/usr/share/halvermoot/boot/";

// The part of a file name that marks an image for `model_code`: "p610" for
// 300 (its images are "p610_FW_ver_*"), "Z610" for 430, else the code in
// decimal.
QString FirmwareNameFragment(int model_code);

class FirmwareFileSelector : public QDialog {
    Q_OBJECT

public:
    // `model_code` -1: the devices differ, nothing fits them all.
    FirmwareFileSelector(QWidget* parent, int model_code, const QString& folder = kFirmwareBootFolder);

    // The chosen file's name, empty until a row was accepted.
    QString ChosenFile() const;
    QTreeWidget* FileList() const { return list_; }

public slots:
    void OnAccept();

private:
    void FillList(int model_code, const QString& folder);

    QTreeWidget* list_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    QTreeWidgetItem* chosen_ = nullptr;
};

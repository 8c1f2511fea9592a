// "Columns..." of a device list page: a checklist of the page's columns
// but the device name, which is always shown.
#pragma once

#include "console/core/device_columns.h"

#include <QDialog>
#include <QList>

#include <cstdint>
#include <utility>

class QDialogButtonBox;
class QListWidget;
class QPushButton;

class ColumnSelector : public QDialog {
    Q_OBJECT

public:
    // `columns` is only read.
    ColumnSelector(QWidget* parent, const QList<DeviceListColumn>& columns);
    ~ColumnSelector() override;
    ColumnSelector(const ColumnSelector&) = delete;
    ColumnSelector& operator=(const ColumnSelector&) = delete;

    // Each entry's column id and whether it is checked, in list order.
    QList<std::pair<std::uint32_t, bool>> Choice() const;

    QListWidget* List() const { return list_; }
    QPushButton* SelectAllButton() const { return select_all_button_; }
    QDialogButtonBox* ButtonBox() const { return button_box_; }

public slots:
    void SelectUnselectAllClicked();

private:
    QListWidget* list_;
    QDialogButtonBox* button_box_;
    QPushButton* select_all_button_;
};

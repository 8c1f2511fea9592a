// Runs a page's "Columns..." with a script: `act` works on the open
// selector, then it is accepted or cancelled.
#pragma once

#include "console/devices/column_selector.h"
#include "console/devices/device_list_view.h"

#include <QApplication>
#include <QListWidget>
#include <QTimer>

#include <functional>
#include <stdexcept>

inline void RunColumnSelector(DeviceListView& page, const std::function<void(ColumnSelector&)>& act, bool accept) {
    bool acted = false;
    std::function<void()> poll;
    poll = [&] {
        auto* selector = qobject_cast<ColumnSelector*>(QApplication::activeModalWidget());
        if (!selector) {
            QTimer::singleShot(10, poll);
            return;
        }
        acted = true;
        act(*selector);
        accept ? selector->accept() : selector->reject();
    };
    QTimer::singleShot(0, poll);
    page.ColumnsButtonClicked();
    if (!acted) throw std::runtime_error("the column selector never opened");
}

// Checks or unchecks the selector's entry of column `id`.
inline void SetEntryChecked(ColumnSelector& selector, std::uint32_t id, bool checked) {
    for (int row = 0; row < selector.List()->count(); ++row)
        if (static_cast<std::uint32_t>(selector.List()->item(row)->type()) == id)
            selector.List()->item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

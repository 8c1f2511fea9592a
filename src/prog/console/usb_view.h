// The "USB Assignment" page, as far as the main window uses it. Until the
// page is built, a page that records what it is asked.
#pragma once

#include "console/standin_record.h"

#include <QWidget>

class UsbView : public QWidget {
    Q_OBJECT

public:
    UsbView(int header_flags, QWidget* parent, const QString& title, Qt::WindowFlags flags = {});

    const QString& Title() const { return title_; }

    StandinRecord record;

public slots:
    // The station service's change notice.
    void NotifySlot();

protected:
    // 1112 re-reads the USB tree, 1119 enables the buttons again.
    void customEvent(QEvent* event) override;

private:
    QString title_;
};

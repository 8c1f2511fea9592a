/*
 * Keeps the title and writes its construction, change notices and custom events to record, without
 * acting on them.
 */
#include "console/usb_view.h"

UsbView::UsbView(int header_flags, QWidget* parent, const QString& title, Qt::WindowFlags flags)
    : QWidget(parent, flags), title_(title) {
    record.Call(QString("UsbView %1").arg(header_flags));
}

void UsbView::NotifySlot() { record.Call("NotifySlot"); }

void UsbView::customEvent(QEvent* event) { record.Event(event); }

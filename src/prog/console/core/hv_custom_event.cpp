/*
 * Carries one pointer through the Qt event system and keeps a device record alive while its event
 * exists. The constructor and destructor apply the same test of type and payload, so each AddRef
 * is matched by one Release.
 */
#include "console/core/hv_custom_event.h"

#include "clientlib/qt/device_record.h"

#include <QCoreApplication>

HvCustomEvent::HvCustomEvent(int type, void* payload) : QEvent(static_cast<QEvent::Type>(type)), payload_(payload) {
    if (HoldsDeviceReference()) static_cast<KeldDev*>(payload_)->AddRef();
}

HvCustomEvent::~HvCustomEvent() {
    if (HoldsDeviceReference()) static_cast<KeldDev*>(payload_)->Release();
}

bool HvCustomEvent::HoldsDeviceReference() const {
    return payload_ && (type() == CommandEventType(ConsoleCommand::kDeviceFound) ||
                        type() == CommandEventType(ConsoleCommand::kDeviceUpdated) ||
                        type() == CommandEventType(ConsoleCommand::kDeviceChanged));
}

void PostDeviceEvent(QObject* receiver, ConsoleCommand command, KeldDev* device) {
    // The event queue takes ownership and deletes the event, so it must come from the heap; that
    // deletion releases the record.
    QCoreApplication::postEvent(receiver, new HvCustomEvent(CommandEventType(command), device));
}

void SendDeviceChanged(QObject* receiver, KeldDev* device) {
    // The stack is enough here: sendEvent returns after the handling and does not take ownership.
    HvCustomEvent event(CommandEventType(ConsoleCommand::kDeviceChanged), device);
    QCoreApplication::sendEvent(receiver, &event);
}

// The console's command events: tool-bar commands and page notices are
// events of type 1000 + code.
#pragma once

#include <QEvent>

class KeldDev;
class QObject;

enum class ConsoleCommand : int {
    kPageShown = 110,
    kPageHidden = 111,
    kRefresh = 112,
    kStartSession = 113,
    kStopSession = 114,
    kChangeResolution = 116,
    kScreenView = 117,
    kSendMessage = 118,
    kUsbListReady = 119,
    kDeviceFound = 121,
    kDeviceUpdated = 122,
    kDeviceChanged = 123,
    kSenderNotifyStep = 124,
    kSessionTable = 125,
    kDisconnect = 126,
};

inline constexpr int kCommandEventBase = 1000;

constexpr QEvent::Type CommandEventType(int code) { return static_cast<QEvent::Type>(kCommandEventBase + code); }
constexpr QEvent::Type CommandEventType(ConsoleCommand command) { return CommandEventType(static_cast<int>(command)); }

// An event with one pointer. The device events 1121 to 1123 may be posted
// (1121 and 1122 across threads), so they hold a reference on their device
// record until the event is destroyed; every other payload belongs to its
// sender.
class HvCustomEvent : public QEvent {
public:
    HvCustomEvent(int type, void* payload);
    ~HvCustomEvent() override;
    HvCustomEvent(const HvCustomEvent&) = delete;
    HvCustomEvent& operator=(const HvCustomEvent&) = delete;

    void* Payload() const { return payload_; }

private:
    bool HoldsDeviceReference() const;

    void* payload_;
};

// Posts 1121, 1122 or 1123 for `device` to `receiver`; the event holds its
// own reference on the record.
void PostDeviceEvent(QObject* receiver, ConsoleCommand command, KeldDev* device);
// Sends 1123 synchronously: the record is the sender's for the whole call.
void SendDeviceChanged(QObject* receiver, KeldDev* device);

// One session as the console knows it, shared by the sessions page's
// entry and row, the session's information page and whatever command is
// running on it; the last Release deletes it.
#pragma once

#include <QMutex>
#include <QString>

#include <cstdint>

#include "sys/wiped_buffer.h"

class Locator;
struct StationSessionRecord;
struct TerminalInformationRecord;

enum class SessionKind : std::uint32_t { kNetwork = 1, kPciStation = 2, kUsbBox = 3 };

// The state a session carries while StopStation's restart mark is on it.
inline constexpr std::uint32_t kSessionRestartMark = 64;
// The display number of a session whose display the daemon does not know.
inline constexpr std::int32_t kNoDisplay = -1;

class SessionDetails {
public:
    // The reference count starts at 1, the maker's.
    SessionDetails() = default;
    SessionDetails(const SessionDetails&) = delete;
    SessionDetails& operator=(const SessionDetails&) = delete;

    void AddRef();
    // The call that brings the count to 0 deletes the record (made with new).
    void Release();

    std::uint32_t session_number = 0;
    // The session's X display as the daemon reports it, or kNoDisplay.
    std::int32_t display_number = kNoDisplay;
    std::uint32_t station_id = 0;
    std::uint32_t kind = 0;  // SessionKind
    std::uint32_t state = 0;
    std::uint32_t reserved = 0;
    std::uint32_t device_serial_number = 0;
    std::uint32_t head_number = 0;
    bool active = false;
    QString name;
    QString status_text;
    QString device_name;
    QString firmware_version;
    QString model_text;
    QString reserved_text;
    QString start_time;
    QString serial_number_text;
    QString client_address;
    QString user_name;

private:
    ~SessionDetails() = default;

    QMutex mutex_;
    int references_ = 1;
};

// Holds one reference for a scope: a command keeps its details alive across
// its modal boxes, whatever a refresh in their loops does to the table.
class SessionDetailsRef {
public:
    explicit SessionDetailsRef(SessionDetails* details) : details_(details) {
        if (details_) details_->AddRef();
    }
    ~SessionDetailsRef() {
        if (details_) details_->Release();
    }
    SessionDetailsRef(const SessionDetailsRef&) = delete;
    SessionDetailsRef& operator=(const SessionDetailsRef&) = delete;
    SessionDetails* get() const { return details_; }

private:
    SessionDetails* details_;
};

// The word of a PCI-card session's state; "Undefined" for any other value.
QString SessionStateText(std::uint32_t state);
// Whether a session in `state` counts as running (Starting to Disconnecting).
bool IsActiveSessionState(std::uint32_t state);
// The dotted form of an address whose most significant byte is the first octet.
QString DottedAddress(std::uint32_t address);

// Fills `details` from a session list record and the session's terminal
// record, in place: what no step sets keeps its earlier value. `display` is
// the display number the daemon reports for the station; `locator` may be null.
void FillSessionDetails(SessionDetails& details, const StationSessionRecord& session,
                        const TerminalInformationRecord& terminal, std::int32_t display, Locator* locator);

// Wipes and frees a daemon text buffer; it is left empty.
void FreeWideBuffer(WideBuffer& buffer);

/*
 * Answers bus calls about sessions, USB mounts and host shutdown. The constructor gives the
 * state-changing members to guard_ and reroutes three look-ups through AnswerAsker. That method
 * stores the caller's uid in asker_, runs the saved original slot, and swaps the reply for
 * AccessDenied when the look-up has marked the caller refused. The look-ups judge the caller
 * through MayAskAbout, directly or by way of AnswersAbout, so they depend on asker_ being set
 * first. Member bodies run inside answer_or or run_or_log, and texts from the daemon pass through
 * bus_text on their way out.
 */
#include "terminal_server.h"

#include <unistd.h>

#include <cstring>
#include <utility>

#include "bus_names.h"
#include "config/autologin.h"
#include "config/text_encoding.h"
#include "dbus/answer_or.h"
#include "display_name.h"
#include "netapi_global.h"
#include "records/identity.h"
#include "sys/log.h"
#include "sys/nerror.h"
#include "sys/run_program.h"
#include "sys/user_account.h"
#include "usb/usb_mount_manager.h"

namespace com::Halvermoot {

namespace {

constexpr const char* kService = "TerminalServer";
constexpr const char* kAccessDenied = "org.freedesktop.DBus.Error.AccessDenied";

// Result is deduced from `neutral` alone, which is why call sites spell out uint32_t{0} or
// std::string{}.
template <class Result, class Body>
Result answer_or(Result neutral, const char* member, Body&& body) {
    // The leading :: is needed: this wrapper hides the global template of the same name.
    return ::answer_or(neutral, kService, member, std::forward<Body>(body));
}

// Members without a result borrow answer_or through a dummy 0 that is thrown away. A `return` in
// `body` leaves only the body.
template <class Body>
void run_or_log(const char* member, Body&& body) {
    answer_or(0, member, [&] {
        body();
        return 0;
    });
}

// Matching is exact and case-sensitive. Any other text, the empty one included, counts as
// AUTHORIZED: "STARTED" gives SESSION_STARTED, but "started" gives SESSION_AUTHORIZED.
uint32_t state_named(const std::string& name) {
    static const std::pair<const char*, uint32_t> kStates[] = {{"UNINITIALIZED", SESSION_UNINITIALIZED},
                                                               {"INITIALIZED", SESSION_INITIALIZED},
                                                               {"STARTED", SESSION_STARTED},
                                                               {"AUTHORIZED", SESSION_AUTHORIZED},
                                                               {"SUSPENDED", SESSION_SUSPENDED}};
    for (const auto& [text, state] : kStates) {
        if (name == text) return state;
    }
    return SESSION_AUTHORIZED;
}

// The daemon keeps its texts in ISO-8859-1; libdbus ends the process on a
// string that is not UTF-8.
std::string bus_text(const std::string& latin1) { return latin1_to_utf8(latin1); }

// `out` may already hold a session of another device type when this returns false, so callers use
// it only after true.
bool network_session(uint32_t station_id, Sessions& sessions, SessionHolder& out) {
    return station_id != 0 && sessions.FindByStation(station_id, out) && out->DeviceType() == DEVICE_TYPE_NETWORK;
}

}  // namespace

// The names given to guard_ and the three wrapped in the body do not overlap. A member that
// changes state belongs in the guard's list, a look-up that depends on who asks in the loop below.
TerminalServer::TerminalServer(DBus::Connection& connection, UsbMountManager& usb_mounts,
                               TerminalServerSettings settings)
    : DBus::ObjectAdaptor(connection, kTerminalServerPath),
      usb_mounts_(usb_mounts),
      settings_(std::move(settings)),
      guard_(*this, "TerminalServer", TerminalServer_adaptor::_methods,
             {"SessionUser", "USBMount", "USBUmount", "ExtendedSessionUser", "disconnect", "logout", "shutdown",
              "restart"}) {
    // A station's automatic log-in user and kiosk program are its user's
    // business: the look-ups learn who asks before they run.
    using Entry = DBus::Callback<TerminalServer, DBus::Message, const DBus::CallMessage&>;
    DBus::MethodTable& methods = TerminalServer_adaptor::_methods;
    for (const char* member : {"GetSessionList", "IsAutologin", "GetOneProgram"}) {
        // The original slot is saved before it is replaced; in the other order AnswerAsker would
        // find itself in lookups_ and call itself without end.
        lookups_[member] = methods[member];
        methods[member] = new Entry(this, &TerminalServer::AnswerAsker);
    }
}

TerminalServer::~TerminalServer() = default;

// A look-up can only return its plain value, so a refusal travels beside it in asker_->refused and
// becomes an error reply here.
DBus::Message TerminalServer::AnswerAsker(const DBus::CallMessage& call) {
    asker_ = Asker{bus_caller_uid(conn(), call, kService)};
    // Clears asker_ on every way out, an exception included, so that no later call is judged by
    // this caller's uid.
    struct Forget {
        std::optional<Asker>& asker;
        ~Forget() { asker.reset(); }
    } forget{asker_};
    DBus::Message reply = lookups_.at(call.member()).call(call);
    if (!asker_->refused) return reply;
    // An unknown caller is logged as uid -1.
    HV_LOG(LOG_LEVEL_WARN, "%s.%s refused to uid %ld", kService, call.member(),
           asker_->uid ? static_cast<long>(*asker_->uid) : -1L);
    return DBus::ErrorMessage(call, kAccessDenied, "Only root or the session's user may ask this");
}

// Answers false outside AnswerAsker and for a caller whose uid is unknown. Root passes before the
// session is looked at; for others the user name must resolve to an account with the caller's uid.
bool TerminalServer::MayAskAbout(Session& session) {
    if (!asker_ || !asker_->uid) return false;
    if (*asker_->uid == 0) return true;
    const std::string user = session.UserName();
    // A session without a user belongs to nobody, so only root may ask about it.
    if (user.empty()) return false;
    const std::optional<UserAccount> account = find_user_account(user);
    return account && account->uid == *asker_->uid;
}

// An empty uid also compares unequal to 0, so a caller the bus could not identify is refused like
// any ordinary user. For root, false only means that no session was found.
bool TerminalServer::AnswersAbout(Session* session) {
    if (session != nullptr && MayAskAbout(*session)) return true;
    // Root hears that there is no such session; anyone else learns nothing.
    if (asker_ && asker_->uid != 0u) asker_->refused = true;
    return false;
}

std::vector<std::string> TerminalServer::GetSessionList(const std::string& userName, const std::string& sessionType) {
    // Filtering never sets asker_->refused: a user without sessions gets an empty list, not
    // AccessDenied.
    return answer_or(std::vector<std::string>{}, "GetSessionList", [&] {
        std::vector<std::string> list;
        CxAutoCastPointer<Sessions> sessions;
        if (!netapi_get_sessions(sessions)) return list;
        sessions->GetSessionListText(state_named(sessionType), utf8_to_latin1(userName), list);
        // A caller other than root hears only of its own sessions.
        std::erase_if(list, [&](const std::string& station) {
            // A session that ended after the list was made is dropped too, even for root.
            SessionHolder session;
            return !sessions->FindByStation(static_cast<uint32_t>(std::stoul(station)), session) ||
                   !MayAskAbout(*session);
        });
        return list;  // decimal station ids: plain ASCII
    });
}

void TerminalServer::SessionUser(const uint32_t& sessionId, const std::string& userName) {
    run_or_log("SessionUser", [&] {
        CxAutoCastPointer<Sessions> sessions;
        if (!netapi_get_sessions(sessions)) return;
        const std::string user = utf8_to_latin1(userName);
        SessionHolder session;
        // Station 0 means the console. An unknown nonzero id must do nothing, hence the second
        // test of sessionId instead of a plain else.
        if (sessionId != 0 && sessions->FindByStation(sessionId, session)) {
            session->StartUserSession(user);
        } else if (sessionId == 0) {
            sessions->SetConsoleUser(user);
        }
    });
}

std::string TerminalServer::IsAutologin(const uint32_t& sessionId) {
    return answer_or(std::string{}, "IsAutologin", [&] {
        CxAutoCastPointer<Sessions> sessions;
        SessionHolder session;
        // Id 0, no session list and an unknown station all leave `session` null, so AnswersAbout
        // treats them alike.
        if (sessionId != 0 && netapi_get_sessions(sessions)) sessions->FindByStation(sessionId, session);
        if (!AnswersAbout(session.Get())) return std::string{};
        std::string user;
        // A stored user name is returned only while the enabled bit is set; otherwise the answer
        // is empty.
        const int flags = autologin_read(session->SessionName().c_str(), user);
        return (flags & AUTOLOGIN_ENABLED) != 0 ? bus_text(user) : std::string{};
    });
}

std::string TerminalServer::USBMount(const std::string& devicePath, const std::string& sysUSBPath,
                                     const std::string& label, const std::string& fileSystem) {
    run_or_log("USBMount", [&] {
        // The owner is either the console-user constant or a positive station id. For other
        // values, or when the session is not found, `user` stays empty and Mount is still called.
        const int owner = usb_mounts_.FindOwnerSession(sysUSBPath);
        std::string user;
        CxAutoCastPointer<Sessions> sessions;
        if (owner == kUsbOwnerConsoleUser) {
            if (netapi_get_sessions(sessions)) user = sessions->GetConsoleUser();
        } else if (owner > 0) {
            SessionHolder session;
            if (netapi_get_sessions(sessions) && sessions->FindByStation(static_cast<uint32_t>(owner), session)) {
                user = session->UserName();
            }
        }
        usb_mounts_.Mount(devicePath, utf8_to_latin1(label), fileSystem, user, owner);
    });
    // The reply is an empty string whatever became of the mount.
    return {};
}

// The device path alone selects the mount; the user name is ignored.
void TerminalServer::USBUmount(const std::string& /*userName*/, const std::string& devicePath) {
    run_or_log("USBUmount", [&] { usb_mounts_.Unmount(devicePath); });
}

uint32_t TerminalServer::GetSessionId(const std::string& screenId) {
    return answer_or(uint32_t{0}, "GetSessionId", [&] {
        // This form accepts a name without a screen part: ":3" and ":3.0" both give 3. An
        // unreadable name ends in the answer 0, as does an unknown display.
        const std::optional<int32_t> display = display_number_of(screenId);
        CxAutoCastPointer<Sessions> sessions;
        SessionHolder session;
        if (!display || !netapi_get_sessions(sessions) || !sessions->FindByDisplay(*display, session)) return 0u;
        return session->StationId();
    });
}

std::string TerminalServer::GetOneProgram(const std::string& screenId) {
    return answer_or(std::string{}, "GetOneProgram", [&] {
        // Stricter than in GetSessionId: ":3.0" gives 3, but ":3" gives no display.
        const std::optional<int32_t> display = display_number_of_screen(screenId);
        CxAutoCastPointer<Sessions> sessions;
        SessionHolder session;
        if (display && netapi_get_sessions(sessions)) sessions->FindByDisplay(*display, session);
        // Passing this check means a session was found, so `display`, `sessions` and `session` all
        // hold values for the lines below.
        if (!AnswersAbout(session.Get())) return std::string{};
        // If display 3 belonged to station 44 at the check but the record names station 45, the
        // answer is empty.
        SessionProgramRecord record{};
        // The display may have changed hands since the check.
        if (sessions->GetSessionProgram(*display, &record) != 0 || record.station_id != session->StationId()) {
            return std::string{};
        }
        // The record comes from the session's device: bounded, not trusted to end.
        return bus_text(std::string(record.program, strnlen(record.program, sizeof record.program)));
    });
}

void TerminalServer::ExtendedSessionUser(const uint32_t&, const std::string&, const uint32_t&, const std::string&,
                                         const std::string&, const std::string&, const std::string&) {}

void TerminalServer::disconnect(const uint32_t& id) {
    run_or_log("disconnect", [&] {
        CxAutoCastPointer<Sessions> sessions;
        SessionHolder session;
        // An id that is 0, unknown or not a network session is ignored without an error.
        if (netapi_get_sessions(sessions) && network_session(id, *sessions, session)) session->Terminate();
    });
}

void TerminalServer::logout(const uint32_t& id) {
    run_or_log("logout", [&] {
        CxAutoCastPointer<Sessions> sessions;
        SessionHolder session;
        // Tested before anything is touched, so the id of another kind of session does not lose
        // its USB mounts either.
        if (!netapi_get_sessions(sessions) || !network_session(id, *sessions, session)) return;
        // Mounts are released while the session still exists; stopping comes last.
        usb_mounts_.UnmountSession(static_cast<int>(id));
        sessions->StopSession(session.Get());
    });
}

void TerminalServer::shutdown() {
    run_or_log("shutdown", [&] { RunShutdownTool("-h"); });
}

void TerminalServer::restart() {
    run_or_log("restart", [&] { RunShutdownTool("-r"); });
}

// Callers wrap this in run_or_log, since it has no such wrapper itself.
void TerminalServer::RunShutdownTool(const char* mode) {
    std::string tool = settings_.shutdown_tool;
    // A configured tool is taken as it is, without a look at the disk. The default is chosen anew
    // on each call, by existence only.
    if (tool.empty()) tool = access("/usr/sbin/shutdown", F_OK) == 0 ? "/usr/sbin/shutdown" : "/sbin/shutdown";
    // Its exit status tells the caller nothing it could act on.
    run_program(tool, {mode, "now"});
}

}  // namespace com::Halvermoot

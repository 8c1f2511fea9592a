/*
 * Accepts connections and answers their requests, with one channel waiting in accept while the
 * admitted ones are served. A channel sits in pending_ until Admit moves it to clients_, and it
 * leaves there when it closes. Each message passes through Dispatch, which turns exceptions into
 * error replies, and Serve, which checks permission and parameters before a handler runs. Session
 * events go the other way, from the session list through SessionEvent to the registered channels.
 * Separate mutexes guard the listener, the pending channels, the clients and the registrations, so
 * the order in which they nest matters.
 */
#include "cnetapi.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <cerrno>
#include <new>

#include "netapi/command_table.h"
#include "records/record_bytes.h"
#include "session/device_node_rules.h"
#include "sys/accept_retry.h"
#include "sys/log.h"
#include "sys/nerror.h"

namespace {

// Registration ids are process-wide: 1, 2, ... and never 0.
uint32_t g_registrationCounter = 0;

// Longest time Stop() waits for reader threads. It returns after that even if some still run.
constexpr auto kStopWait = std::chrono::seconds(2);

// Compares addresses, since events carry a plain reference and not the shared_ptr that is held.
// The caller must hold the lock of the container. A channel that is not in it is no error:
// StopClients, for one, empties clients_ before its channels are stopped.
template <class Channels>
bool take_out(Channels& channels, SocketChannel& channel) {
    const auto found = std::find_if(channels.begin(), channels.end(),
                                    [&](const std::shared_ptr<SocketChannel>& held) { return held.get() == &channel; });
    if (found == channels.end()) return false;
    channels.erase(found);
    return true;
}

}  // namespace

// A command that is not in the table is denied, so a peer other than root gets an access error for
// an unknown number, while root gets no answer.
bool netapi_remote_command_allowed(uint32_t command) {
    const NetApiCommandFacts* facts = netapi_command_facts(command);
    return facts && facts->sender == NetApiSender::kAnyHost;
}

// peer_log_ reads options_ and not the parameter, which has been moved from by then. That works
// because options_ is declared before peer_log_ in the class. The session list gets a plain
// pointer to this object, which the destructor has to take back.
CNetApi::CNetApi(NetApiServerOptions options)
    : options_(std::move(options)), peer_log_(std::make_shared<NetApiPeerLog>(options_.peer_log_interval)) {
    sessions_.Assign(new Sessions(options_.session_environment));
    sessions_->SetNotificationSink(this);
}

// The sink is cleared before the sessions are dropped, so that events raised by dropping them
// cannot reach an object that is being destroyed. The socket is still open here only if Stop() did
// not run.
CNetApi::~CNetApi() {
    sessions_->SetNotificationSink(nullptr);
    sessions_->DropAll();
    std::lock_guard guard(mutex_);
    if (listen_socket_ >= 0) close(listen_socket_);
}

bool CNetApi::Start() {
    StartListener(options_.port);
    return true;
}

// The lock is released before KeepOneChannelAccepting, which may wait and retry for a long time.
// Holding mutex_ there would block CloseListener, the very call that ends the retrying.
bool CNetApi::StartListener(uint16_t port) {
    {
        std::lock_guard guard(mutex_);
        if (!Listen(port)) return false;
    }
    KeepOneChannelAccepting();
    return true;
}

// The caller holds mutex_. The members are set only after every step has succeeded, so a failed
// attempt leaves the server not listening and can be repeated. A call while already listening
// returns false and changes nothing.
bool CNetApi::Listen(uint16_t port) {
    if (listen_socket_ >= 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (inet_pton(AF_INET, options_.listen_address.c_str(), &address.sin_addr) != 1) {
        HV_LOG(LOG_LEVEL_ERROR, "Local request server: bad listen address \"%s\"", options_.listen_address.c_str());
        return false;
    }
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const int one = 1;
    // Lets a restarted daemon bind its port again while old connections are still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    socklen_t length = sizeof address;
    // getsockname() overwrites `address`, so with port 0 the number read below is the one the
    // kernel chose and not 0.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 10) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return false;
    }
    listen_socket_ = fd;
    port_ = ntohs(address.sin_port);
    return true;
}

uint16_t CNetApi::Port() const {
    std::lock_guard guard(mutex_);
    // port_ keeps its old value after the listener closes, so the socket decides. Other methods
    // take 0 as the sign that the server is shutting down.
    return listen_socket_ >= 0 ? port_ : 0;
}

std::shared_ptr<SocketChannel> CNetApi::MakeChannel(int listen_socket) {
    // The channel keeps the server alive while it exists, as its reader
    // thread calls back into it to the end.
    std::shared_ptr<CNetApi> self = shared_from_this();
    auto on_event = [self](int event, int, SocketChannel& channel) { return self->OnConnectionEvent(event, channel); };
    auto on_message = [self](std::span<const uint8_t> message, SocketChannel& channel) {
        self->Dispatch(message, channel);
    };
    return std::make_shared<SocketChannel>(on_event, on_message, listen_socket, options_.send_timeout, peer_log_);
}

bool CNetApi::StartAcceptingChannel() {
    // Held to the end, so CloseListener cannot close the socket between the test and the
    // duplication. pending_mutex_ is taken inside mutex_ here, so code that holds pending_mutex_
    // must not ask for mutex_.
    std::lock_guard guard(mutex_);
    if (listen_socket_ < 0) return false;
    // The channel gets its own descriptor of the listening socket: closing
    // ours then never leaves it a number that another socket may reuse.
    const int listen_copy = fcntl(listen_socket_, F_DUPFD_CLOEXEC, 0);
    if (listen_copy < 0) {
        HV_LOG(LOG_LEVEL_ERROR, "Local request server: no descriptor for the next connection (error %d)", errno);
        return false;
    }
    std::shared_ptr<SocketChannel> channel = MakeChannel(listen_copy);
    {
        // The channel must be in pending_ before it starts: its thread may accept a connection at
        // once, and Admit turns away a channel that it cannot find there.
        std::lock_guard pending(pending_mutex_);
        pending_.push_back(channel);
    }
    if (channel->Start(CHANNEL_MODE_ACCEPT)) return true;
    // Undoes the push above. Otherwise every failed try of KeepOneChannelAccepting would leave one
    // more dead channel in pending_.
    ForgetPending(*channel);
    return false;
}

void CNetApi::KeepOneChannelAccepting() {
    // Without a channel in accept() nobody is served again: a descriptor or
    // thread that is short now is tried for again until the listener closes.
    Backoff backoff;
    while (!StartAcceptingChannel()) {
        if (Port() == 0) return;
        backoff.Wait();
    }
}

// Only CHANNEL_ACCEPTED can answer false, which means that the connection was not admitted. The
// started and ending events must come in pairs, because Stop() waits for their count to return to
// zero.
bool CNetApi::OnConnectionEvent(int event, SocketChannel& channel) {
    switch (event) {
    case CHANNEL_THREAD_STARTED: {
        std::lock_guard guard(mutex_);
        ++reader_threads_;
        return true;
    }
    case CHANNEL_THREAD_ENDING: {
        std::lock_guard guard(mutex_);
        // Changed under the mutex that Stop() waits with, so the wake-up cannot slip in between
        // its test of the count and its sleep.
        --reader_threads_;
        threads_changed_.notify_all();
        return true;
    }
    case CHANNEL_ACCEPTED: {
        // Learned once, before the first request: who created the peer socket.
        // Only a peer on this host has an owner the server may trust.
        if (channel.PeerIsLoopback()) channel.SetPeerSocket(find_peer_socket(channel.Local(), channel.Peer()));
        // A refused channel stays in pending_, and no further accepting channel is started for it,
        // since both happen only after admission.
        if (!Admit(channel)) return false;
        // Root's peers (the link processes) hold theirs for a session's life.
        if (!channel.PeerIsRoot()) channel.SetIdleTimeout(options_.idle_timeout);
        // One channel always waits in accept.
        KeepOneChannelAccepting();
        return true;
    }
    case CHANNEL_CLOSED:
        // Id 0 removes every registration of this channel. Each one holds a shared_ptr, so a
        // registration left behind would keep the closed channel alive and go on being sent
        // events.
        Unregister(&channel, 0);
        ForgetClient(channel);
        return true;
    case CHANNEL_ACCEPT_FAILED:
        ForgetPending(channel);
        // Port 0 means that CloseListener woke the thread on purpose, so the failed accept is
        // expected and not logged.
        if (Port() != 0) {
            HV_LOG(LOG_LEVEL_FAULT, "Local request server: accept() returned -1 (%d), no longer accepting",
                   channel.LastError());
        }
        return true;
    default: return true;
    }
}

// Works out the owners afresh from clients_ for each connection, so there are no counters that
// could drift when a client leaves. pending_mutex_ is taken inside client_mutex_ here, and this
// order must be kept elsewhere. A refusal is logged after the lock is released.
bool CNetApi::Admit(SocketChannel& channel) {
    const ConnectionLimits limits{options_.max_connections, options_.max_user_connections,
                                  options_.max_connections_per_user};
    ConnectionRefusal refusal = ConnectionRefusal::kNone;
    {
        // Counted and taken under one lock, so that two accepts never both
        // take the last place.
        std::lock_guard guard(client_mutex_);
        std::vector<ConnectionOwner> held;
        held.reserve(clients_.size());
        for (const std::shared_ptr<SocketChannel>& client : clients_) held.push_back(client->Owner());
        refusal = connection_refusal(held, channel.Owner(), limits);
        if (refusal == ConnectionRefusal::kNone) {
            std::shared_ptr<SocketChannel> taken = TakePending(channel);
            // The channel is no longer pending. The refusal is still kNone, so it is turned away
            // without a log line.
            if (!taken) return false;
            clients_.push_back(std::move(taken));
            return true;
        }
    }
    LogRefusal(refusal, channel);
    return false;
}

// A user at its own share is throttled separately from a full server, so that a single greedy user
// cannot suppress the lines that say nobody else gets in.
void CNetApi::LogRefusal(ConnectionRefusal refusal, const SocketChannel& channel) {
    const std::string peer = channel.PeerText();
    switch (refusal) {
    case ConnectionRefusal::kAllInUse:
        log_throttled(peer_log_->refused_connections, LOG_LEVEL_ERROR,
                      "Local request server: all %zu connections in use, one from %s refused", options_.max_connections,
                      peer.c_str());
        return;
    case ConnectionRefusal::kUsersInUse:
        log_throttled(peer_log_->refused_connections, LOG_LEVEL_ERROR,
                      "Local request server: the %zu connections of peers other than root in use, one from %s refused",
                      options_.max_user_connections, peer.c_str());
        return;
    case ConnectionRefusal::kShareInUse:
        log_throttled(peer_log_->refused_shares, LOG_LEVEL_ERROR,
                      "Local request server: %s holds its share of %zu connections, one more refused", peer.c_str(),
                      options_.max_connections_per_user);
        return;
    case ConnectionRefusal::kNone: return;
    }
}

std::shared_ptr<SocketChannel> CNetApi::TakePending(SocketChannel& channel) {
    std::lock_guard guard(pending_mutex_);
    const auto found =
        std::find_if(pending_.begin(), pending_.end(), [&](const auto& pending) { return pending.get() == &channel; });
    if (found == pending_.end()) return nullptr;
    // Copied before the erase, as the entry in pending_ may be the only reference to the channel.
    std::shared_ptr<SocketChannel> held = *found;
    pending_.erase(found);
    return held;
}

void CNetApi::ForgetPending(SocketChannel& channel) {
    std::lock_guard guard(pending_mutex_);
    take_out(pending_, channel);
}

void CNetApi::ForgetClient(SocketChannel& channel) {
    std::lock_guard guard(client_mutex_);
    take_out(clients_, channel);
}

// Counts admitted connections only; the channel waiting in accept is in pending_.
size_t CNetApi::ClientCount() {
    std::lock_guard guard(client_mutex_);
    return clients_.size();
}

size_t CNetApi::RegistrationCount() {
    std::lock_guard guard(registration_mutex_);
    return registrations_.size();
}

bool CNetApi::GetSessions(CxAutoCastPointer<Sessions>& out) {
    out.Assign(sessions_.Get());
    return true;
}

uint32_t CNetApi::NextRegistrationId() {
    std::lock_guard guard(mutex_);
    // After 4294967295 the first increment wraps to 0 and the second gives 1. Id 0 has to stay
    // unused because Unregister takes it to mean all ids.
    if (++g_registrationCounter == 0) ++g_registrationCounter;
    return g_registrationCounter;
}

// A channel may register more than once; each call adds an entry with its own id, and an event is
// then sent once for each. NextRegistrationId takes mutex_ while registration_mutex_ is held, so
// code that holds mutex_ must not take registration_mutex_.
int32_t CNetApi::Register(const std::shared_ptr<SocketChannel>& channel, uint32_t key, uint32_t& id) {
    if (key != kNetApiSessionEventsKey) return kNetApiInvalidParameter;
    try {
        std::lock_guard guard(registration_mutex_);
        id = NextRegistrationId();
        registrations_.push_back({channel, key, id});
        // Comes after the push, so a registration that failed for lack of memory leaves the
        // channel unmarked.
        channel->MarkRegistered();
    } catch (const std::bad_alloc&) {
        return kNetApiNoMemory;
    }
    return kNetApiSuccess;
}

// Both the channel and the id must match, so a client can only remove its own registrations.
// Returns whether anything was removed.
bool CNetApi::Unregister(SocketChannel* channel, uint32_t id) {
    std::vector<NotifyRegistration> removed;  // their references go outside the lock
    std::lock_guard guard(registration_mutex_);
    for (auto it = registrations_.begin(); it != registrations_.end();) {
        if (it->connection.get() == channel && (id == 0 || it->id == id)) {
            removed.push_back(std::move(*it));
            it = registrations_.erase(it);
        } else {
            ++it;
        }
    }
    return !removed.empty();
}

// True as soon as the message could be built, even if nobody received it. Notify differs: it is
// true only when at least one send succeeded.
bool CNetApi::NotifyData(uint32_t key, const NetApiNotifyInfo& info, std::span<const uint8_t> data) {
    std::optional<std::vector<uint8_t>> message = build_notification(info, data);
    if (!message) return false;
    SendToRegistrations(key, *message);
    return true;
}

bool CNetApi::Notify(uint32_t key, const NetApiNotifyInfo& info) {
    std::optional<std::vector<uint8_t>> message = build_notification(info, {});
    return message && SendToRegistrations(key, *message);
}

// One buffer serves all receivers: the id is written over for each registration just before its
// send, so the sends have to run one after another. The lock is held throughout, so Register and
// Unregister on other threads wait until the last send is done.
bool CNetApi::SendToRegistrations(uint32_t key, std::vector<uint8_t>& message) {
    bool any_sent = false;
    std::lock_guard guard(registration_mutex_);
    for (NotifyRegistration& registration : registrations_) {
        if (registration.key != key) continue;
        set_notification_receiver(message, registration.id);
        // A peer that does not read is cut off after the send time-out; the
        // others still get theirs.
        any_sent = registration.connection->Send(message) || any_sent;
    }
    return any_sent;
}

// An event without a record goes out as a bare header with payload type 0. With a record, the type
// is set to its tag and the bytes follow.
void CNetApi::SessionEvent(uint32_t event, uint32_t station_id, uint32_t value, const SessionRecord* record) {
    NetApiNotifyInfo info{event, station_id, value, 0};
    if (!record) {
        Notify(kNetApiSessionEventsKey, info);
        return;
    }
    info.payload_type = kSessionRecordTag;
    NotifyData(kNetApiSessionEventsKey, info, record_bytes(*record));
}

bool CNetApi::Reply(SocketChannel& channel, const NetApiRequest& request, int32_t result, uint32_t value) {
    return ReplyData(channel, request, result, value, {});
}

// The header carries the size of the data, so empty data gives a reply of the header alone, which
// is what Reply uses.
bool CNetApi::ReplyData(SocketChannel& channel, const NetApiRequest& request, int32_t result, uint32_t value,
                        std::span<const uint8_t> data) {
    const auto header = record_bytes(make_reply(request, result, value, static_cast<uint32_t>(data.size())));
    // One send, so that nothing can come between header and data.
    std::vector<uint8_t> message(header.begin(), header.end());
    message.insert(message.end(), data.begin(), data.end());
    return channel.Send(message);
}

// The record starts zeroed, so fields that `fill` leaves alone go out as 0. Any result other than
// 0 sends a header without the record.
template <class Record, class Fill>
void CNetApi::ReplyRecord(SocketChannel& channel, const NetApiRequest& request, Fill fill) {
    Record record{};
    const int32_t result = fill(&record);
    if (result != 0) {
        Reply(channel, request, result);
        return;
    }
    ReplyData(channel, request, result, 0, record_bytes(record));
}

// Runs on the reader thread of the channel, where an escaping exception would end the whole
// process. Each failure is therefore turned into a reply, which also keeps the client from waiting
// for an answer. std::bad_alloc has to be caught before std::exception, its base class, or it
// would be answered with -1.
void CNetApi::Dispatch(std::span<const uint8_t> message, SocketChannel& channel) {
    std::optional<NetApiRequest> request = decode_request(message);
    if (!request) return;  // another kind, or too short to read: no answer
    try {
        Serve(*request, channel);
    } catch (const NError& error) {
        log_throttled(peer_log_->failed_requests, LOG_LEVEL_ERROR, "Local request %u failed: error 0x%X",
                      request->command, static_cast<unsigned>(error.Code()));
        Reply(channel, *request, error.Code());
    } catch (const std::bad_alloc&) {
        log_throttled(peer_log_->failed_requests, LOG_LEVEL_ERROR, "Local request %u failed: no memory",
                      request->command);
        Reply(channel, *request, kNetApiNoMemory);
    } catch (const std::exception& error) {
        log_throttled(peer_log_->failed_requests, LOG_LEVEL_ERROR, "Local request %u failed: %s", request->command,
                      error.what());
        Reply(channel, *request, -1);
    } catch (...) {
        log_throttled(peer_log_->failed_requests, LOG_LEVEL_ERROR, "Local request %u failed", request->command);
        Reply(channel, *request, -1);
    }
}

// Permission is checked before parameters, so a peer without the right gets kNetApiAccessDenied
// even when its parameters are wrong too.
void CNetApi::Serve(const NetApiRequest& request, SocketChannel& channel) {
    // Session users are local users too: only root's peers (the link
    // processes among them) change the session list; everyone else reads.
    if (!channel.PeerIsRoot() && !netapi_remote_command_allowed(request.command)) {
        const char* why = channel.PeerIsLoopback() && channel.PeerSocketRecord() ? "not root" : "not from this host";
        log_throttled(peer_log_->refused_requests, LOG_LEVEL_WARN, "Local request %u from %s refused: %s",
                      request.command, channel.PeerText().c_str(), why);
        Reply(channel, request, kNetApiAccessDenied);
        return;
    }
    if (const int32_t refused = check_request_parameters(request); refused != kNetApiSuccess) {
        Reply(channel, request, refused);
        return;
    }
    const NetApiCommandFacts* facts = netapi_command_facts(request.command);
    // Only root's peers get this far with an unlisted command, as the permission check above
    // refuses it to everyone else.
    if (!facts) return;  // no server case: no answer
    if (facts->service == NetApiService::kConnection) {
        ServeConnectionCommand(request, channel);
        return;
    }
    CxAutoCastPointer<Sessions> sessions;
    GetSessions(sessions);
    ServeSessionCommand(request, channel, *sessions);
}

// Handles the commands that concern the connection itself and need no session list.
void CNetApi::ServeConnectionCommand(const NetApiRequest& request, SocketChannel& channel) {
    switch (request.command) {
    case NETAPI_REGISTER: {
        uint32_t id = 0;
        const int32_t result = Register(channel.shared_from_this(), request.Argument(kNetApiArgFirst), id);
        Reply(channel, request, result, id);
        return;
    }
    case NETAPI_UNREGISTER:
        // The result is not looked at: an id that is unknown or already removed is answered with
        // success as well. An id of 0 removes all registrations of this connection.
        Unregister(&channel, request.Argument(kNetApiArgFirst));
        Reply(channel, request, kNetApiSuccess);
        return;
    case NETAPI_PING: Reply(channel, request, kNetApiPingAnswer); return;
    // Logged but not answered, so a client that waits for a reply gets none.
    case NETAPI_DEPRECATED: HV_LOG(LOG_LEVEL_ERROR, "deprecated"); return;
    default: return;
    }
}

void CNetApi::ServeSessionCommand(const NetApiRequest& request, SocketChannel& channel, Sessions& sessions) {
    switch (request.command) {
    case NETAPI_CREATE_SESSION: Reply(channel, request, CreateSession(request, channel, sessions)); return;
    case NETAPI_GET_SESSION_RECORDS: {
        // The buffer is sized from the request, and only the first `length` bytes are sent. If it
        // cannot be allocated, the exception reaches Dispatch, which answers kNetApiNoMemory.
        std::vector<uint8_t> buffer(reply_capacity(request));
        uint32_t length = 0;
        const int32_t result = sessions.GetSessionRecords(request.Argument(kNetApiArgFirst), buffer, length);
        if (result != kNetApiSuccess) {
            Reply(channel, request, result);
            return;
        }
        ReplyData(channel, request, result, 0, std::span(buffer).first(length));
        return;
    }
    case NETAPI_START_SESSION:
        Reply(channel, request,
              sessions.StartSession(request.Argument(kNetApiArgKeyKind), request.Argument(kNetApiArgKey)));
        return;
    case NETAPI_STOP_SESSION: {
        // Every key kind is answered, also when a session was stopped:
        // a link process stops its own session by its process id.
        const bool stopped =
            sessions.RemoveSession(request.Argument(kNetApiArgKeyKind), request.Argument(kNetApiArgKey));
        Reply(channel, request, stopped ? kNetApiSuccess : kNetApiStopNoMatch);
        return;
    }
    case NETAPI_GET_SESSION_INFO:
        ReplyRecord<SessionInfoRecord>(channel, request, [&](SessionInfoRecord* record) {
            // Arguments arrive unsigned and are read as signed here, so 0xFFFFFFFF asks for
            // display -1.
            return sessions.GetSessionInfo(static_cast<int32_t>(request.Argument(kNetApiArgFirst)), record);
        });
        return;
    case NETAPI_GET_SESSION_PROGRAM:
        ReplyRecord<SessionProgramRecord>(channel, request, [&](SessionProgramRecord* record) {
            return sessions.GetSessionProgram(static_cast<int32_t>(request.Argument(kNetApiArgFirst)), record);
        });
        return;
    case NETAPI_SET_DISPLAY: {
        const bool set = sessions.SetDisplay(request.Argument(kNetApiArgKey),
                                             static_cast<int32_t>(request.Argument(kNetApiArgValue)),
                                             static_cast<pid_t>(request.Argument(kNetApiArgLinkPid)));
        Reply(channel, request, set ? kNetApiDisplaySet : kNetApiDisplayNotSet);
        return;
    }
    // Only the value 1 means started; 0, 2 or anything else is announced as stopped. The answer is
    // the same whether or not a session has this display, so the client cannot tell from it.
    case NETAPI_SET_SESSION_STATE: {
        SessionHolder session;
        if (sessions.FindByDisplay(static_cast<int32_t>(request.Argument(kNetApiArgKey)), session)) {
            const bool up = request.Argument(kNetApiArgValue) == 1;
            sessions.NotifyEvent(up ? NETAPI_EVENT_SESSION_STARTED : NETAPI_EVENT_SESSION_STOPPED, session.Get(), 0);
        }
        Reply(channel, request, kNetApiStateAnswer);
        return;
    }
    case NETAPI_SET_SESSION_PROGRAM: {
        const NetApiParsed<std::string_view> text = session_program_text(request);
        if (text.result != kNetApiSuccess) {
            Reply(channel, request, text.result);
            return;
        }
        // The length includes the terminator: a text of 5 characters is passed as 6 bytes. The
        // view must therefore be followed by a zero byte in the message.
        Reply(channel, request,
              sessions.SetSessionProgram(request.Argument(kNetApiArgKey), text.value.data(), text.value.size() + 1));
        return;
    }
    default: return;
    }
}

int32_t CNetApi::CreateSession(const NetApiRequest& request, const SocketChannel& channel, Sessions& sessions) {
    NetApiParsed<DeviceRecord> device = create_session_device(request);
    if (device.result != kNetApiSuccess) return device.result;
    const unsigned station = device.value.station_id;
    // Null means that the record is acceptable; otherwise the text is the reason, which goes to
    // the log while the client only sees kNetApiInvalidParameter.
    if (const char* refusal = device_record_refusal(device.value, options_.session_environment.device_dir)) {
        HV_LOG(LOG_LEVEL_WARN, "Session of station %u (device type %u) refused: %s", station,
               static_cast<unsigned>(+device.value.device_type), refusal);
        return kNetApiInvalidParameter;
    }
    const pid_t pid = static_cast<pid_t>(device.value.link_pid);
    // A process id of 0 means that none was given, so there is nothing to check.
    if (pid != 0 && !LinkHoldsConnection(pid, channel)) {
        // Only a link process of ours may later be signalled for the session,
        // and only for the session it asks for itself on this connection.
        HV_LOG(LOG_LEVEL_WARN, "Session of station %u: process %d is no link process of this connection, not kept",
               station, static_cast<int>(pid));
        // The session is still created, only without a process id. The change is made to the
        // decoded copy and not to the request.
        device.value.link_pid = 0;
    }
    return sessions.AddSession(device.value);
}

// Without an is_link_process callback the answer is false for every id. It is also false for a
// peer on another host, as OnConnectionEvent looks up a peer socket only for loopback connections.
bool CNetApi::LinkHoldsConnection(pid_t pid, const SocketChannel& channel) const {
    const std::optional<PeerSocket>& peer = channel.PeerSocketRecord();
    return options_.is_link_process && options_.is_link_process(pid) && peer && process_holds_socket(pid, peer->inode);
}

// Must be called without mutex_ held, because the ending threads need it to lower the count.
// Called from a reader thread it would wait the full two seconds, as that thread is itself
// counted. The result is 0 even when the wait runs out.
int CNetApi::Stop() {
    DropAllRegistrations();
    CloseListener();
    StopClients();
    std::unique_lock guard(mutex_);
    threads_changed_.wait_for(guard, kStopWait, [this] { return reader_threads_ == 0; });
    return 0;
}

void CNetApi::DropAllRegistrations() {
    // Declared before the guard and so destroyed after it: the references, possibly the last ones
    // to their channels, are released once the mutex is free.
    std::vector<NotifyRegistration> dropped;
    std::lock_guard guard(registration_mutex_);
    dropped.swap(registrations_);
}

void CNetApi::CloseListener() {
    std::lock_guard guard(mutex_);
    // Makes a second call harmless. Setting the socket to -1 below also makes Port() return 0,
    // which ends the retry loop in KeepOneChannelAccepting.
    if (listen_socket_ < 0) return;
    // close() alone leaves a thread blocked in accept() waiting; shutdown
    // wakes it, and the socket stops taking connections at once.
    shutdown(listen_socket_, SHUT_RDWR);
    close(listen_socket_);
    listen_socket_ = -1;
}

// The list is swapped out and the lock released before any channel is stopped, because a closing
// channel calls ForgetClient, which needs the same non-recursive mutex. The local vector keeps the
// channels alive until all are stopped.
void CNetApi::StopClients() {
    std::vector<std::shared_ptr<SocketChannel>> clients;
    {
        std::lock_guard guard(client_mutex_);
        clients.swap(clients_);
    }
    for (const std::shared_ptr<SocketChannel>& channel : clients) {
        // Catches a registration that a client made after DropAllRegistrations had already run.
        Unregister(channel.get(), 0);
        channel->Stop();
    }
}

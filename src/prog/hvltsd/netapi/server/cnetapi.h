// The server of the local request protocol: listens on TCP port 3581,
// serves each connection on its own reader thread by calling the session
// list it owns, and fans session events out to the connections that
// registered for them.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "connection_shares.h"
#include "netapi/message.h"
#include "netapi/reply.h"
#include "netapi/request.h"
#include "peer_log.h"
#include "records/identity.h"
#include "session/sessions.h"
#include "socket_channel.h"

// korrel.conf: the address the server listens on. Loopback unless set; any
// other address lets peers off this host read the session list.
constexpr const char* kNetApiSettingsGroup = "netapi";
constexpr const char* kNetApiListenAddressKey = "ListenAddress";
constexpr const char* kNetApiDefaultListenAddress = "127.0.0.1";

// korrel.conf: seconds a connection of a peer other than root may stay
// without a request before it is closed, unless it registered for events.
constexpr const char* kNetApiIdleTimeoutKey = "IdleTimeout";
constexpr std::chrono::seconds kNetApiDefaultIdleTimeout{30};

// Each link process holds its connection for its whole life: a full session
// list of them, and room for clients besides.
constexpr size_t kNetApiMaxConnections = kSessionNumberLast + 64;
// What peers other than root's may hold of them, so that they never lock
// the links out.
constexpr size_t kNetApiMaxUserConnections = 64;
// What one user (one address of another host) may hold of those.
constexpr size_t kNetApiMaxConnectionsPerUser = 16;

// How often each kind of line about peers may be logged.
constexpr std::chrono::seconds kNetApiPeerLogInterval{10};

struct NetApiServerOptions {
    std::string listen_address = kNetApiDefaultListenAddress;
    uint16_t port = kNetApiPort;  // 0: any free port (tests)
    std::chrono::milliseconds send_timeout{2000};
    size_t max_connections = kNetApiMaxConnections;
    size_t max_user_connections = kNetApiMaxUserConnections;
    size_t max_connections_per_user = kNetApiMaxConnectionsPerUser;
    std::chrono::milliseconds peer_log_interval = kNetApiPeerLogInterval;
    std::chrono::milliseconds idle_timeout = kNetApiDefaultIdleTimeout;
    // Whether a process id is a link process this daemon started; a device
    // record's id that is not stays 0, so that nothing signals it later.
    std::function<bool(pid_t)> is_link_process;
    SessionEnvironment session_environment;
};

// Read commands: what a peer off this host may send.
bool netapi_remote_command_allowed(uint32_t command);

struct NotifyRegistration {
    std::shared_ptr<SocketChannel> connection;
    uint32_t key;
    uint32_t id;
};

class CNetApi : public ISessionEventSink, public std::enable_shared_from_this<CNetApi> {
public:
    explicit CNetApi(NetApiServerOptions options = {});
    ~CNetApi() override;
    CNetApi(const CNetApi&) = delete;
    CNetApi& operator=(const CNetApi&) = delete;

    // StartListener on the configured port; true also when it could not
    // listen (the daemon then runs without the server).
    bool Start();
    bool StartListener(uint16_t port);
    // Drops the registrations, closes the listener, stops every connection
    // and waits a little for their threads; 0.
    int Stop();

    // The port listened on (useful with port 0); 0 when not listening.
    uint16_t Port() const;
    bool GetSessions(CxAutoCastPointer<Sessions>& out);

    int32_t Register(const std::shared_ptr<SocketChannel>& channel, uint32_t key, uint32_t& id);
    bool Unregister(SocketChannel* channel, uint32_t id);
    bool NotifyData(uint32_t key, const NetApiNotifyInfo& info, std::span<const uint8_t> data);
    bool Notify(uint32_t key, const NetApiNotifyInfo& info);

    void SessionEvent(uint32_t event, uint32_t station_id, uint32_t value, const SessionRecord* record) override;

    size_t RegistrationCount();
    size_t ClientCount();

private:
    bool Listen(uint16_t port);
    bool StartAcceptingChannel();
    void KeepOneChannelAccepting();
    std::shared_ptr<SocketChannel> MakeChannel(int listen_socket);

    bool OnConnectionEvent(int event, SocketChannel& channel);
    // Takes an accepted connection into the clients when it fits under the
    // limits; logs a refusal.
    bool Admit(SocketChannel& channel);
    void LogRefusal(ConnectionRefusal refusal, const SocketChannel& channel);
    void Dispatch(std::span<const uint8_t> message, SocketChannel& channel);
    void Serve(const NetApiRequest& request, SocketChannel& channel);
    void ServeConnectionCommand(const NetApiRequest& request, SocketChannel& channel);
    void ServeSessionCommand(const NetApiRequest& request, SocketChannel& channel, Sessions& sessions);
    int32_t CreateSession(const NetApiRequest& request, const SocketChannel& channel, Sessions& sessions);
    // Whether `pid` is a link process of ours holding the peer end of `channel`.
    bool LinkHoldsConnection(pid_t pid, const SocketChannel& channel) const;

    bool Reply(SocketChannel& channel, const NetApiRequest& request, int32_t result, uint32_t value = 0);
    bool ReplyData(SocketChannel& channel, const NetApiRequest& request, int32_t result, uint32_t value,
                   std::span<const uint8_t> data);
    // A per-display record: `fill` answers the result and writes the record.
    template <class Record, class Fill>
    void ReplyRecord(SocketChannel& channel, const NetApiRequest& request, Fill fill);
    // Sends `message` to each registration of `key`, with its id; whether any send succeeded.
    bool SendToRegistrations(uint32_t key, std::vector<uint8_t>& message);

    void DropAllRegistrations();
    void CloseListener();
    void StopClients();
    std::shared_ptr<SocketChannel> TakePending(SocketChannel& channel);
    void ForgetPending(SocketChannel& channel);
    void ForgetClient(SocketChannel& channel);
    uint32_t NextRegistrationId();

    NetApiServerOptions options_;
    CxAutoCastPointer<Sessions> sessions_;

    mutable std::recursive_mutex mutex_;  // listening socket, port, registration ids, thread count
    int listen_socket_ = -1;
    uint16_t port_ = 0;
    int reader_threads_ = 0;
    std::condition_variable_any threads_changed_;

    std::mutex pending_mutex_;
    std::vector<std::shared_ptr<SocketChannel>> pending_;
    std::mutex client_mutex_;
    std::vector<std::shared_ptr<SocketChannel>> clients_;
    std::shared_ptr<NetApiPeerLog> peer_log_;
    std::recursive_mutex registration_mutex_;  // held across a whole fan-out
    std::vector<NotifyRegistration> registrations_;
};

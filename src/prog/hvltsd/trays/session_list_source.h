// How the trays reach the daemon's local request server and the session list
// it owns. The trays keep no session data: every operation asks again.
#pragma once

#include <functional>

#include "hvapi/api_result.h"
#include "session/sessions.h"
#include "sys/pointer_object.h"

class CNetApi;

class ISessionListSource {
public:
    virtual ~ISessionListSource() = default;
    // Whether the local request server exists.
    virtual bool ServerExists() = 0;
    // False when the server is missing or cannot hand out its session list.
    virtual bool GetSessions(CxAutoCastPointer<Sessions>& out) = 0;
};

// Over the request server that `server` answers at each call (the daemon
// passes its global one, tests their own); null means none.
class NetApiSessionSource : public ISessionListSource {
public:
    explicit NetApiSessionSource(std::function<CNetApi*()> server) : server_(std::move(server)) {}
    bool ServerExists() override;
    bool GetSessions(CxAutoCastPointer<Sessions>& out) override;

private:
    std::function<CNetApi*()> server_;
};

// The list for the operations that tell a missing server (kApiFailed) from a
// server without its list (kApiNoSessionList); kApiOk with the list.
ApiResult session_list_or_error(ISessionListSource& source, CxAutoCastPointer<Sessions>& sessions);

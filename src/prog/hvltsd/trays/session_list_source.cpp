/*
 * Reaches the session list by asking the server callback anew at each call, keeping no server
 * pointer in between.
 */
#include "trays/session_list_source.h"

#include "cnetapi.h"

bool NetApiSessionSource::ServerExists() { return server_ && server_() != nullptr; }

bool NetApiSessionSource::GetSessions(CxAutoCastPointer<Sessions>& out) {
    CNetApi* server = server_ ? server_() : nullptr;
    return server && server->GetSessions(out) && out.Get() != nullptr;
}

ApiResult session_list_or_error(ISessionListSource& source, CxAutoCastPointer<Sessions>& sessions) {
    if (!source.ServerExists()) return kApiFailed;
    // A server that vanishes after the check above counts as kApiNoSessionList.
    return source.GetSessions(sessions) ? kApiOk : kApiNoSessionList;
}

// One operation per command the client sends; the bytes come from the
// protocol's request builders.
#include "netapi/client/cli_tcp.h"
#include "netapi/request_builder.h"

namespace {

// Turns each operation into request bytes with one builder call and passes them to TransactBuilt,
// which either reports a failed build or runs one Transact. Operations with output give the
// caller's capacity twice: to the builder, and to Transact as the limit for the copy. The helper
// here makes a null pointer or a zero length an empty span, so a builder never gets a length
// without bytes behind it.
std::span<const uint8_t> data_span(const void* data, uint32_t length) {
    if (!data || length == 0) return {};
    return {static_cast<const uint8_t*>(data), length};
}

}  // namespace

// The optional parameter takes both kinds of builder: those that can refuse, and those that return
// plain bytes. It owns the bytes until the reply is in, which matters because Transact stamps them
// in place.
int32_t CliTcp::TransactBuilt(std::optional<std::vector<uint8_t>> request, void* buffer, uint32_t capacity,
                              uint32_t* data_length) {
    if (!request) {
        // Transact is not reached on this path, so the length is cleared here; otherwise the
        // caller could read an old one.
        if (data_length) *data_length = 0;
        SetLastError(kCliTcpBuildFailed);
        return kCliTcpBuildFailed;
    }
    // Transact needs a place for the reply's value, which is dropped here. A caller who wants it,
    // for example the size needed after kCliTcpBufferTooSmall, must call Transact directly.
    uint32_t value = 0;
    return Transact(*request, &value, buffer, capacity, data_length);
}

int32_t CliTcp::CreateSession(uint32_t a48, uint32_t a52, uint32_t a56, uint32_t a60, const void* data,
                              uint32_t length) {
    return TransactBuilt(build_create_session(a48, a52, a56, a60, data_span(data, length)));
}

int32_t CliTcp::SetSessionProgram(uint32_t station_id, const char* text, uint32_t length) {
    return TransactBuilt(build_set_session_program(station_id, data_span(text, length)));
}

int32_t CliTcp::StartSession(uint32_t kind, uint32_t key) { return TransactBuilt(build_start_session(kind, key)); }

int32_t CliTcp::StopSession(uint32_t kind, uint32_t key) { return TransactBuilt(build_stop_session(kind, key)); }

int32_t CliTcp::SetDisplayNumber(int32_t station_id, int32_t display_number, pid_t link_pid) {
    std::optional<std::vector<uint8_t>> request = build_set_display_number(station_id, display_number, link_pid);
    // Checked before TransactBuilt, which would answer kCliTcpBuildFailed (1) instead.
    // SetDisplayNumber(0, 12) ends here with -1, and no sequence number is used up.
    if (!request) {
        SetLastError(kCliTcpBadDisplayArguments);
        return kCliTcpBadDisplayArguments;
    }
    return TransactBuilt(std::move(request));
}

int32_t CliTcp::SetSessionState(uint32_t display_number, uint32_t state) {
    return TransactBuilt(build_set_session_state(display_number, state));
}

int32_t CliTcp::Ping() { return TransactBuilt(build_ping()); }

int32_t CliTcp::GetSessionRecords(uint32_t list_flags, void* buffer, uint32_t capacity, uint32_t* data_length) {
    return TransactBuilt(build_get_session_records(list_flags, capacity), buffer, capacity, data_length);
}

int32_t CliTcp::GetSessionInfo(uint32_t display_number, void* buffer, uint32_t capacity) {
    // Without a length output the caller learns only the result code, not how many bytes of the
    // buffer were filled.
    return TransactBuilt(build_get_session_info(display_number, capacity), buffer, capacity);
}

int32_t CliTcp::GetSessionProgram(uint32_t display_number, void* buffer, uint32_t capacity) {
    return TransactBuilt(build_get_session_program(display_number, capacity), buffer, capacity);
}

int32_t CliTcp::SendDeprecated(uint32_t display_number, void* buffer, uint32_t capacity) {
    return TransactBuilt(build_deprecated(display_number, capacity), buffer, capacity);
}

int32_t CliTcp::SendCommand8194(uint32_t a, uint32_t b) { return TransactBuilt(build_command_8194(a, b)); }

int32_t CliTcp::SendCommand8194Ex(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return TransactBuilt(build_command_8194_ex(a, b, c, d));
}

int32_t CliTcp::SendCommand8199(uint32_t a, uint32_t b, const void* data, uint32_t length) {
    return TransactBuilt(build_command_8199(a, b, data_span(data, length)));
}

int32_t CliTcp::SendCommand8202(uint32_t a, uint32_t b, uint32_t c, void* buffer, uint32_t capacity,
                                uint32_t* data_length) {
    return TransactBuilt(build_command_8202(a, b, c, capacity), buffer, capacity, data_length);
}

int32_t CliTcp::SendCommand8204(uint32_t a, uint32_t b) { return TransactBuilt(build_command_8204(a, b)); }

int32_t CliTcp::SendCommand8208(uint32_t a, uint32_t b) { return TransactBuilt(build_command_8208(a, b)); }

int32_t CliTcp::SendCommand8209(const void* data, uint32_t length) {
    // The builder can refuse the data, in which case the answer is kCliTcpBuildFailed and nothing
    // is sent.
    return TransactBuilt(build_command_8209(data_span(data, length)));
}

int32_t CliTcp::SendCommand8210(const void* data, uint32_t length) {
    return TransactBuilt(build_command_8210(data_span(data, length)));
}

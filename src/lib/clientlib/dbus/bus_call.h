// The call convention of the bus clients: what a reply makes of the API's
// result, and how values become and come back from the bus's arguments.
#pragma once

#include <QByteArray>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <cstdint>
#include <span>

#include "hvapi/api_result.h"
#include "sys/wiped_buffer.h"

// -1 for a failed call (no owner, refused, a D-Bus error, no reply in
// time), else the daemon's result as it came.
inline ApiResult api_result_of(const QDBusReply<int>& reply) { return reply.isValid() ? reply.value() : kApiFailed; }

// The same for the asynchronous form: waits for the reply first.
template <class... Outs>
ApiResult api_result_of(QDBusPendingReply<int, Outs...> reply) {
    reply.waitForFinished();
    return reply.isError() ? kApiFailed : reply.template argumentAt<0>();
}

// A station id as the bus carries it: its four bytes in host order.
inline QByteArray station_bytes(const uint32_t* station) {
    return QByteArray(reinterpret_cast<const char*>(station), sizeof *station);
}

// The text's 2 x count bytes, read straight from the caller's buffer: a
// password leaves no copy of ours behind, and the buffer is wiped when its
// owner releases it. The buffer must outlive the call.
inline QByteArray text_bytes(const WideBuffer* text) {
    return QByteArray::fromRawData(reinterpret_cast<const char*>(text->Data()), static_cast<int>(text->SizeBytes()));
}

// An out-argument of a synchronous call that tells whether the reply filled
// it: the proxies fill their references only from a reply with every
// out-argument, and leave them as they were otherwise.
class OutBytes {
public:
    OutBytes() : bytes_(QByteArray::fromRawData(kMark, sizeof kMark)) {}
    QByteArray& Ref() { return bytes_; }
    bool Arrived() const { return bytes_.constData() != kMark; }
    std::span<const uint8_t> Bytes() const {
        if (!Arrived()) return {};
        return {reinterpret_cast<const uint8_t*>(bytes_.constData()), static_cast<size_t>(bytes_.size())};
    }

private:
    static constexpr char kMark[1] = {0};
    QByteArray bytes_;
};

// The call convention of the bus clients: what a reply makes of the API's
// result, and how values become and come back from the bus's arguments.
#pragma once

#include <QByteArray>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <cstdint>
#include <span>

#include "hvapi/api_result.h"
#include "reply_fill.h"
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

// A text operation of the synchronous form: the text when the result is 0
// or more and it arrived.
template <class Call>
ApiResult text_answer(WideBuffer* text, Call call) {
    OutBytes answer;
    const ApiResult result = api_result_of(call(answer.Ref()));
    if (result >= 0 && answer.Arrived()) fill_wide_buffer(*text, answer.Bytes());
    return result;
}

// A list operation: the count from every successful reply, the list when
// the result is 0 or more.
template <class Call>
ApiResult list_answer(ByteBuffer* list, uint32_t* count, Call call) {
    OutBytes answer;
    uint answered_count = *count;
    const ApiResult result = api_result_of(call(answer.Ref(), answered_count));
    *count = answered_count;
    if (result >= 0 && answer.Arrived()) fill_byte_buffer(*list, answer.Bytes());
    return result;
}

// Fuzz target: arbitrary stream bytes through the parser and every check a
// received message meets. The same stream fed at once and in the reader's
// exact-size steps must give the same messages and the same fault.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "netapi/message.h"
#include "netapi/message_parser.h"
#include "netapi/reply.h"
#include "netapi/request.h"

namespace {

// Follows the order a request is handled in: the later helpers run only after the header checks
// pass. Unused results are deliberate, since the calls are made for their memory accesses.
void check_request(std::span<const uint8_t> message) {
    const std::optional<NetApiRequest> request = decode_request(message);
    if (!request) return;
    request_data_part(*request);
    if (check_request_parameters(*request) != kNetApiSuccess) return;
    create_session_device(*request);
    const NetApiParsed<std::string_view> text = session_program_text(*request);
    // Reading one byte past the view is allowed because the terminator lies there, still inside
    // the message.
    if (text.result == kNetApiSuccess && text.value.data()[text.value.size()] != '\0') abort();
    const uint32_t capacity = reply_capacity(*request);
    // Holds for both branches of reply_capacity, the fixed record sizes as well as the capped
    // capacity.
    if (capacity > kNetApiLargestSessionList) abort();
    make_reply(*request, session_list_result(request->Argument(kNetApiArgFirst), capacity, 255), 0, 0);
}

void check_reply(std::span<const uint8_t> message) {
    const std::optional<NetApiReplyView> reply = decode_reply(message);
    if (!reply || reply->data.empty()) return;
    // The data must be a view into this very message, not merely have a plausible length.
    if (reply->data.data() < message.data() ||
        reply->data.data() + reply->data.size() > message.data() + message.size()) {
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> stream(data, size);

    MessageParser at_once(kNetApiServerMessageLimit);
    at_once.Feed(stream);

    MessageParser stepwise(kNetApiServerMessageLimit);
    size_t position = 0;
    while (position < size && !stepwise.Failed()) {
        // Wanted may ask for more than the input has left, so the chunk is cut to the remainder.
        const size_t chunk = std::min(stepwise.Wanted(), size - position);
        position += stepwise.Feed(stream.subspan(position, chunk));
    }

    // Compared before messages are drained, so a differing fault is caught even when no message
    // was completed.
    if (at_once.Error() != stepwise.Error() || at_once.Skipped() != stepwise.Skipped()) abort();
    while (std::optional<std::vector<uint8_t>> message = at_once.Next()) {
        const std::optional<std::vector<uint8_t>> same = stepwise.Next();
        if (!same || *same != *message) abort();
        check_request(*message);
        check_reply(*message);
    }
    // The loop ends when the first parser runs dry; the second must then be empty too.
    if (stepwise.Next()) abort();
    return 0;
}

/*
 * Carries one device's exchange from greeting to reset. SendHello opens it, OnHelloReply takes the
 * identity words from the answer, and each later SendNext call sends at most one datagram or
 * reports that the job is done. The steps share sequence_, which every send sets and against which
 * replies are judged. The hello must be answered before SendNext is useful, because queued
 * requests take their first bytes from that reply and a reset carries its identity words.
 */
#include "console/commands/sender_job.h"

#include "clientlib/keld_cursor.h"
#include "console/commands/sender.h"
#include "console/commands/sender_reply.h"
#include "console/core/console_prompt.h"
#include "console/core/hv_custom_event.h"
#include "console/core/request_sequence.h"

#include <sys/socket.h>

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <cerrno>

namespace {

constexpr std::size_t kReplyPrefixSize = 8;
constexpr std::size_t kLengthOffset = 20;
constexpr std::size_t kSequenceOffset = 18;
constexpr std::uint32_t kMinRequestLength = 4;

// Keeps the low 16 bits, the width of the datagram's sequence field: 0x12345 becomes 0x2345.
std::uint16_t NextSequence() { return static_cast<std::uint16_t>(NextRequestSequence() & 0xFFFF); }

}  // namespace

SenderJob::SenderJob(const sockaddr_in* address, bool notify) : notify_(notify) {
    if (address) address_ = *address;
}

bool SenderJob::AddRequest(std::span<const std::uint8_t> request) {
    const std::uint32_t length = KeldReader(request).seek(kLengthOffset).u32();
    // Bytes past the stated length are dropped, so a 40-byte buffer that states 4 queues 4 bytes.
    if (length < kMinRequestLength || length > request.size()) return false;
    requests_.emplace_back(request.data(), length);
    return true;
}

void SenderJob::SetCommand(int command, std::span<const std::uint8_t, kKeldCommandPayloadSize> payload) {
    command_ = command;
    payload_.Assign(payload.data(), kKeldCommandPayloadSize);
}

int SenderJob::SendBytes(int socket, std::span<const std::uint8_t> bytes) {
    const ssize_t sent =
        sendto(socket, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&address_), sizeof address_);
    // Failure must come out positive, since SendNext passes this on and uses 0 for sent and -1 for
    // done.
    return sent < 0 ? (errno > 0 ? errno : EIO) : 0;
}

bool SenderJob::SendHello(int socket) {
    sequence_ = NextSequence();
    const KeldDatagram hello = keld_build_probe(sequence_);
    if (SendBytes(socket, hello) != 0) return false;
    helloPending_ = true;
    return true;
}

bool SenderJob::OnHelloReply(std::span<const std::uint8_t> reply) {
    const SenderReply judged = JudgeSenderReply(reply, helloPending_, sequence_);
    if (judged.kind != SenderReplyKind::kHelloReply) return false;
    // With the flag down, a duplicate hello reply no longer matches.
    helloPending_ = false;
    token1_ = judged.identity.word1;
    token2_ = judged.identity.word2;
    // The reply has at least 52 bytes here; the minimum protects requests shorter than eight.
    for (SenderBytes& request : requests_)
        std::copy_n(reply.begin(), std::min<std::size_t>(kReplyPrefixSize, request.Count()), request.Data());
    return true;
}

int SenderJob::SendNext(Sender& sender) {
    if (!requests_.empty()) {
        // The request leaves the queue before it is sent, so a failed send is not repeated.
        SenderBytes request = std::move(requests_.front());
        requests_.pop_front();
        sequence_ = NextSequence();
        KeldWriter(request.Units()).seek(kSequenceOffset).u16(sequence_);
        return SendBytes(sender.Socket(), request.Units());
    }
    // The flag belongs to the Sender, so clearing it limits the command to one job, not one per
    // job.
    if (sender.sendCommand) {
        sender.sendCommand = false;
        return SendCommand(sender.Socket());
    }
    if (!notify_) return -1;
    // Cleared first, so the next call ends the job instead of notifying and asking again.
    notify_ = false;
    if (QObject* parent = sender.parent()) {
        // sendEvent returns after the parent has handled the event, so the parent hears of the job
        // before any reset leaves.
        QEvent event(CommandEventType(ConsoleCommand::kSenderNotifyStep));
        QCoreApplication::sendEvent(parent, &event);
    }
    if (sender.resetAfterJob) return SendReset(sender.Socket());
    if (!sender.askRestart) return -1;
    const auto answer = ConsoleBox::Question(
        nullptr,
        QCoreApplication::translate("Sender",
                                    "New settings were saved successfully!\nPlease restart client device "
                                    "for changes to take effect.\n\nDo you want to restart the device now?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    return answer == QMessageBox::Yes ? SendReset(sender.Socket()) : -1;
}

int SenderJob::SendCommand(int socket) {
    SenderBytes packet(kKeldCommandSize);
    KeldWriter(packet.Units())
        .seek(12)
        .u32(kKeldMagic)
        .u16(static_cast<std::uint16_t>(command_ & 0xFFFF))
        .seek(20)
        .bytes(payload_.Units());
    sequence_ = 0;  // the reply echoes the packet's empty sequence
    return SendBytes(socket, packet.Units());
}

int SenderJob::SendReset(int socket) {
    const KeldDatagram reset = keld_build_reset({token1_, token2_});
    // A reset is answered with sequence 0 as well, so the last request's number must not linger
    // here.
    sequence_ = 0;
    return SendBytes(socket, reset);
}

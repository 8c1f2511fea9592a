/*
 * Drives queued jobs over one UDP socket, one job at a time and one message at a time: a hello
 * goes out, and each accepted reply triggers the next send until the job has nothing left. Execute
 * runs this from the event loop with a socket notifier and timers, while ExecuteSynchronously
 * calls the same receive step in a bounded loop. Both end in Finish, which closes the socket, so a
 * Sender serves a single run. Jobs must therefore be added and filled before it starts.
 */
#include "console/commands/sender.h"

#include "clientlib/keld_cursor.h"
#include "console/commands/sender_reply.h"
#include "console/core/console_prompt.h"
#include "sys/wiped_buffer.h"

#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QLabel>
#include <QSocketNotifier>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <cerrno>

namespace {

constexpr int kSenderWidth = 300;
constexpr int kSenderHeight = 70;
constexpr int kBoldWeight = 75;

// Waits up to 1 s for `socket` to become readable: 1 readable, 0 timed out,
// -1 failed.
int WaitReadable(int socket) {
    // select changes the set and, on Linux, the timeout too, so both are made afresh for each
    // call.
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket, &readable);
    timeval timeout{1, 0};
    return select(socket + 1, &readable, nullptr, nullptr, &timeout);
}

}  // namespace

Sender::Sender(QWidget* parent) : QDialog(parent) {
    setObjectName("Sender");
    setWindowTitle(tr("Device Update"));
    setFixedSize(kSenderWidth, kSenderHeight);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    label_ = new QLabel(tr("Please wait while updating device..."), this);
    label_->setAlignment(Qt::AlignCenter);
    label_->setWordWrap(true);
    QFont font = label_->font();
    font.setBold(true);
    font.setWeight(kBoldWeight);
    label_->setFont(font);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);

    socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (socket_ < 0) {
        // Kept for EndedAtOnce, which reports it when a run is started; the constructor itself
        // shows nothing.
        socket_error_ = errno;
        return;
    }
    sockaddr_in any{};
    any.sin_family = AF_INET;
    // A failed bind leaves the first sendto to pick a port.
    (void)bind(socket_, reinterpret_cast<const sockaddr*>(&any), sizeof any);
    notifier_ = new QSocketNotifier(socket_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &Sender::OnReceive);
}

// The buffer may still hold configuration data from the last reply, so it is wiped.
Sender::~Sender() {
    CloseSocket();
    wipe_bytes(receive_buffer_.data(), receive_buffer_.size());
}

// The Sender owns the job. The pointer stays good while the queue grows, but ends when
// StartNextJob moves on from that job, so fill it before the run.
SenderJob* Sender::AddDevice(const sockaddr_in* address, bool notify) {
    job_queue_.push_back(std::make_unique<SenderJob>(address, notify));
    return job_queue_.back().get();
}

// Handles runs that need no traffic. The socket is checked first, so a missing one is an error
// even with an empty queue.
bool Sender::EndedAtOnce() {
    if (socket_ < 0) {
        Finish(kSenderSendFailed, socket_error_);
        return true;
    }
    if (job_queue_.empty()) {
        Finish(kSenderSuccess);
        return true;
    }
    return false;
}

bool Sender::Execute() {
    if (EndedAtOnce()) {
        if (result_ == kSenderSuccess) return true;
        ShowResult();
        return false;
    }
    // The first hello waits for this timer, so it is sent from inside the modal loop that exec
    // starts.
    start_timer_ = startTimer(kSenderStartDelayMs);
    result_ = exec();
    if (result_ == kSenderSuccess) return true;
    ShowResult();
    return false;
}

// Each poll waits up to 1 s and takes at most one datagram, so polls must cover the hello and
// every further answer: a job of three requests needs 4. An ignored datagram uses up a poll as
// well.
bool Sender::ExecuteSynchronously(int polls) {
    if (EndedAtOnce()) {
        if (result_ == kSenderSuccess) return true;
        ShowResult();
        return false;
    }
    // Presets a result, so that a later success in Finish leaves it alone; errors get past it
    // through Fail.
    result_ = StartNextJob() ? 1 : 0;
    for (int poll = 0; poll < polls && socket_ >= 0; ++poll)
        if (OnReceive(socket_) == -1) break;
    // Nothing is left to fire after the run.
    KillReplyTimer();
    if (result_ == kSenderSuccess) return true;
    ShowResult();
    return false;
}

void Sender::timerEvent(QTimerEvent* event) {
    if (event->timerId() == start_timer_) {
        // Qt timers repeat until killed, and the start must happen once.
        killTimer(start_timer_);
        start_timer_ = -1;
        if (!StartNextJob()) Finish(kSenderSuccess);
    } else if (event->timerId() == reply_timer_) {
        KillReplyTimer();
        CloseSocket();
        // A hello that could not be sent ends in the same timeout as a lost answer; the flag only
        // picks the message.
        Finish(hello_unsent_ ? kSenderHelloNotSent : kSenderNoReply);
    }
}

// Returns false when no job could be started, which its callers take as the end of the run. The
// previous job is destroyed even then.
bool Sender::StartNextJob() {
    KillReplyTimer();
    current_job_.reset();
    if (job_queue_.empty() || socket_ < 0) return false;
    current_job_ = std::move(job_queue_.front());
    job_queue_.pop_front();
    // A failed send does not end the job here; the reply timer still starts and brings the failure
    // out.
    hello_unsent_ = !current_job_->SendHello(socket_);
    StartReplyTimer();
    return true;
}

// Returns -1 to end the polling loop and 0 to let it go on. The notifier ignores the value.
int Sender::OnReceive(int) {
    if (socket_ < 0) return -1;
    const int ready = WaitReadable(socket_);
    if (ready == 0) {
        // In the polled run no timer event is delivered, so a set timer id serves as the mark that
        // an answer is awaited. Without one, silence is no failure.
        if (reply_timer_ == -1) return -1;
        Fail(kSenderNoReply, 0);
        return -1;
    }
    if (ready < 0) return 0;
    sockaddr_in from{};
    socklen_t from_size = sizeof from;
    // MSG_DONTWAIT because a socket reported readable can still turn out empty, and a blocking
    // read would then hang the console.
    const ssize_t got = recvfrom(socket_, receive_buffer_.data(), receive_buffer_.size(), MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &from_size);
    if (got < 0) return 0;
    if (got == 0) return -1;
    const std::span<const std::uint8_t> datagram(receive_buffer_.data(), static_cast<std::size_t>(got));
    // The source port is not compared: devices may answer from another one.
    if (!current_job_ || from.sin_addr.s_addr != current_job_->address().sin_addr.s_addr) return 0;
    // The awaited hello reply goes straight on to the next step; anything else is judged against
    // the job's sequence first.
    if (!current_job_->OnHelloReply(datagram)) {
        const SenderReply reply = JudgeSenderReply(datagram, current_job_->helloPending(), current_job_->sequence());
        switch (reply.kind) {
        case SenderReplyKind::kIgnored:
            // A Z610's further heads answer the hello too; only a typed reply
            // that answers nothing sent is worth a line, and only its size
            // (a reply may hold configuration data).
            if (KeldReader(datagram).seek(12).u32() == kKeldMagic)
                qWarning("Sender: ignored a typed reply of %zd bytes that answers nothing sent", got);
            return 0;
        // Neither the step nor the reply timer changes, so the job goes on waiting for its real
        // answer.
        case SenderReplyKind::kHelloReply: return 0;
        case SenderReplyKind::kResetError:
        case SenderReplyKind::kRequestError:
            Fail(reply.kind == SenderReplyKind::kResetError ? kSenderResetError : kSenderDeviceError,
                 static_cast<int>(reply.error_word));
            return -1;
        case SenderReplyKind::kResetDone: Finish(kSenderSuccess); return -1;
        case SenderReplyKind::kCommandDone:
            result_ = 0;
            Finish(kSenderSuccess);
            // Finish keeps the 0, so the modal run is ended here.
            done(0);
            return -1;
        case SenderReplyKind::kNext: break;
        }
    }
    TakeNextStep();
    return 0;
}

void Sender::TakeNextStep() {
    // Stopped first, so the wait for the administrator's answer cannot count as a device timeout.
    KillReplyTimer();
    // The restart question runs an event loop: no datagram may re-enter
    // this job meanwhile.
    if (notifier_) notifier_->setEnabled(false);
    // A positive value is an error number for the message, 0 means something was sent and an
    // answer is due, and a negative one means the job is done.
    const int step = current_job_->SendNext(*this);
    if (notifier_) notifier_->setEnabled(true);
    if (step > 0) {
        Fail(kSenderSendFailed, step);
    } else if (step == 0) {
        StartReplyTimer();
    } else if (!StartNextJob()) {
        Finish(kSenderSuccess);
    }
}

void Sender::StartReplyTimer() {
    KillReplyTimer();
    reply_timer_ = startTimer(kSenderReplyTimeoutMs);
}

void Sender::KillReplyTimer() {
    if (reply_timer_ == -1) return;
    killTimer(reply_timer_);
    reply_timer_ = -1;
}

// Clears the result first because Finish keeps one that is already set; without this an error in
// the polled run would be lost behind the preset.
void Sender::Fail(int code, int detail) {
    result_ = kSenderNoResult;
    Finish(code, detail);
}

// The timer and socket are released even when a result already stands. Only the first result is
// stored and passed to done, which ends a modal run.
void Sender::Finish(int code, int detail) {
    KillReplyTimer();
    CloseSocket();
    if (result_ != kSenderNoResult) return;
    result_ = code;
    detail_ = detail;
    done(code);
}

// May be called repeatedly. The notifier is silenced before the close, since the system can hand
// the same descriptor number out again.
void Sender::CloseSocket() {
    if (notifier_) {
        notifier_->setEnabled(false);
        disconnect(notifier_, nullptr, this, nullptr);
        // This may run inside the notifier's own signal; a child of the
        // dialog, it goes at the latest with it.
        notifier_->deleteLater();
        notifier_ = nullptr;
    }
    if (socket_ >= 0) {
        ::close(socket_);
        socket_ = -1;
    }
}

// Results without a text here pass silently. A detail of 111 turns "Error %d." into "Error 111.";
// texts without the mark drop it.
void Sender::ShowResult() {
    QString text;
    switch (result_) {
    case kSenderNoReply: text = tr("Client device does not reply."); break;
    case kSenderHelloNotSent: text = tr("Client device does not accept new settings. Timeout."); break;
    case kSenderSendFailed: text = tr("Failed to send data to client device. Error %d."); break;
    case kSenderDeviceError: text = tr("Client device does not accept new settings. Error %d."); break;
    case kSenderResetError: text = tr("Failed to reset client device. Error %d."); break;
    default: return;
    }
    // The detail is put in as text, so a translation cannot act as a format.
    ConsoleBox::Critical(nullptr, text.replace("%d", QString::number(detail_)));
}

// The "Device Update" dialog: one configuration transaction with one or more
// access devices over the device UDP protocol. Each job greets its device,
// sends the prepared requests, optionally the firmware command, then resets
// the device or asks first. Everything runs on the GUI thread.
#pragma once

#include "console/commands/sender_job.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>

class QLabel;
class QSocketNotifier;

// Result codes of a transaction.
inline constexpr int kSenderNoResult = -1;
inline constexpr int kSenderSuccess = 256;
inline constexpr int kSenderNoReply = 257;
inline constexpr int kSenderHelloNotSent = 258;
inline constexpr int kSenderSendFailed = 259;
inline constexpr int kSenderDeviceError = 260;
inline constexpr int kSenderResetError = 261;

inline constexpr int kSenderStartDelayMs = 800;
inline constexpr int kSenderReplyTimeoutMs = 1000;
inline constexpr std::size_t kSenderReceiveSize = 2040;

class Sender : public QDialog {
    Q_OBJECT

public:
    // `parent` is the dialog's parent and receives the notify event 1124.
    explicit Sender(QWidget* parent);
    ~Sender() override;
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    // The new job, owned by the Sender; `address` may be null.
    SenderJob* AddDevice(const sockaddr_in* address, bool notify);

    // The modal run; true when every job ended well (256).
    bool Execute();
    // The run without an event loop: at most `polls` waits of 1 s each.
    // As the firmware updater uses it, an accepted command leaves the result
    // at 0 and gives false without a message.
    bool ExecuteSynchronously(int polls);

    int Result() const { return result_; }
    int Detail() const { return detail_; }
    int Socket() const { return socket_; }

    bool resetAfterJob = false;
    bool askRestart = true;
    bool sendCommand = false;

public slots:
    // -1 when the transaction ended or nothing more is expected, else 0.
    int OnReceive(int);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    bool StartNextJob();
    // True when the run ended before any job could start.
    bool EndedAtOnce();
    void TakeNextStep();
    void StartReplyTimer();
    void KillReplyTimer();
    void Finish(int code, int detail = 0);
    void Fail(int code, int detail);
    void CloseSocket();
    void ShowResult();

    QLabel* label_ = nullptr;
    std::unique_ptr<SenderJob> current_job_;
    QSocketNotifier* notifier_ = nullptr;
    std::deque<std::unique_ptr<SenderJob>> job_queue_;
    std::array<std::uint8_t, kSenderReceiveSize> receive_buffer_{};
    int socket_ = -1;
    int socket_error_ = 0;       // errno of a socket that could not be made
    bool hello_unsent_ = false;  // the current job's hello could not be sent
    int result_ = kSenderNoResult;
    int detail_ = 0;
    int start_timer_ = -1;
    int reply_timer_ = -1;
};

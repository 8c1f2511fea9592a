// The display of a USB box: a thread of the session polls the box until it
// answers ready, then asks the display manager for the box's display.
#include <fcntl.h>

#include <cstring>
#include <exception>
#include <numeric>
#include <thread>

#include "kdrv/kdrv_sys.h"
#include "session/device_node_rules.h"
#include "session/session.h"
#include "session/station_driver.h"
#include "sys/log.h"

namespace {

enum class BoxAnswer { kNodeUnavailable, kQueryFailed, kBadChecksum, kReady };

}  // namespace

// Answers -1 even when the thread is running, because no display exists yet at this point.
int Session::StartUsbBox() {
    // Until a display exists, the number carries the box's status. Replacing just 0 keeps an
    // earlier status or a real display number.
    if (display_number_ == 0) display_number_ = kUsbDisplayWaiting;
    usb_run_ = true;
    // While a thread is active no second one is made. One still in its polling loop finds usb_run_
    // true and carries on.
    if (!usb_thread_active_) {
        try {
            // The thread's own reference keeps the session alive until it ends.
            std::thread([self = CxAutoCastPointer<Session>(this)] { DisplayThread(self.Get()); }).detach();
            // The caller must hold lock_. The new thread clears this flag under that lock when it
            // ends, and could otherwise do so before it is set here, leaving it set with no
            // thread.
            usb_thread_active_ = true;
        } catch (const std::exception& error) {
            usb_run_ = false;
            HV_LOG(LOG_LEVEL_ERROR, "Session %s: no display thread: %s", name_.c_str(), error.what());
        }
    }
    RecordStartTime();
    return -1;
}

void Session::DisplayThread(Session* session) {
    try {
        session->RunDisplayThread();
    } catch (const std::exception& error) {
        HV_LOG(LOG_LEVEL_ERROR, "Session %s: display thread failed: %s", session->name_.c_str(), error.what());
    } catch (...) {
        HV_LOG(LOG_LEVEL_ERROR, "Session %s: display thread failed", session->name_.c_str());
    }
    // Reached after a normal end and after an exception alike, so that a later start can make a
    // new thread.
    std::lock_guard guard(session->lock_);
    session->usb_run_ = false;
    session->usb_thread_active_ = false;
}

// The node comes from the peer's record and root opens it read-write.
bool Session::UsbNodeAllowed() const { return usb_node_path_allowed(node_path_, env_.device_dir); }

static BoxAnswer ask_box(const std::string& node) {
    const KdrvSysOps* sys = kdrv_sys_ops();
    const int fd = sys->open(node.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return BoxAnswer::kNodeUnavailable;
    uint8_t answer[kUsbBoxAnswerSize] = {};
    UsbBoxQueryBlock block{};
    block.command = kUsbBoxQueryCommand;
    block.answer = answer;
    const int result = sys->ioctl(fd, kUsbBoxQueryRequest, reinterpret_cast<unsigned long>(&block));
    sys->close(fd);
    if (result < 0) return BoxAnswer::kQueryFailed;
    // The bytes must add up to a multiple of 256: a sum of 0x200 passes, 0x201 does not.
    const unsigned sum = std::accumulate(std::begin(answer), std::end(answer), 0u);
    return (sum & 0xFF) == 0 ? BoxAnswer::kReady : BoxAnswer::kBadChecksum;
}

void Session::RunDisplayThread() {
    if (!UsbNodeAllowed()) {
        HV_LOG(LOG_LEVEL_ERROR, "Session %s: refused device node %s", name_.c_str(), node_path_.c_str());
        return;
    }
    std::unique_lock lock(lock_);
    while (usb_run_) {
        // The lock is released during the device call so that a slow box does not block a stop or
        // other calls. node_path_ is fixed at construction and can be read without it.
        lock.unlock();
        const BoxAnswer answer = ask_box(node_path_);
        lock.lock();
        // A node that cannot be opened ends the thread instead of being retried. The other two
        // failures leave a status in display_number_ and are polled again.
        if (answer == BoxAnswer::kNodeUnavailable) return;
        if (answer == BoxAnswer::kReady) break;
        display_number_ = answer == BoxAnswer::kQueryFailed ? kUsbDisplayQueryFailed : kUsbDisplayBadChecksum;
        // Waiting releases the lock. A stop that clears usb_run_ and signals wake_ ends the wait
        // early, and the loop condition then ends the polling.
        wake_.wait_for(lock, env_.usb_retry_interval, [this] { return !usb_run_; });
    }
    if (!usb_run_ || display_starting_) return;  // stopped, or a stop gives the display

    // The lock is dropped during this call and held again afterwards, so display_number_ may be
    // written below.
    if (!StartDisplayOutsideLock(lock, node_path_)) {
        HV_LOG(LOG_LEVEL_ERROR, "Unable to start Xorg screen for %s device", name_.c_str());
        display_number_ = kUsbDisplayStartFailed;
    }
}

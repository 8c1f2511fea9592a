// The thread of one watched session: it runs the session's DeviceView and
// keeps the view's result for the manager.
#pragma once

#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <memory>

#include "console/sessions/device_view.h"

class ScreenViewThread : public QThread {
    Q_OBJECT
public:
    ScreenViewThread(uint32_t station_id, int display_number, const QString& user, QObject* parent = nullptr);
    ~ScreenViewThread() override;

    uint32_t StationId() const { return station_id_; }
    const QString& User() const { return user_; }
    // Main thread only: the user's name as the manager last set it.
    void SetUserName(const QString& user) { user_ = user.left(31); }
    DeviceView& View() { return *view_; }
    // 0 at start; the view's result once the thread has finished.
    int Result() const { return result_.load(); }

protected:
    void run() override;

private:
    const uint32_t station_id_;
    QString user_;
    std::unique_ptr<DeviceView> view_;
    std::atomic<int> result_{0};
};

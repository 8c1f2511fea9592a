#include "console/sessions/screen_view_thread.h"

#include <exception>

#include "sys/log.h"

ScreenViewThread::ScreenViewThread(uint32_t station_id, int display_number, const QString& user, QObject* parent)
    : QThread(parent),
      station_id_(station_id),
      user_(user.left(31)),
      view_(std::make_unique<DeviceView>(station_id, display_number, user_.toLatin1().toStdString())) {}

ScreenViewThread::~ScreenViewThread() {
    view_->Stop();
    wait();
}

void ScreenViewThread::run() {
    try {
        result_.store(view_->Show());
    } catch (const std::exception& error) {
        HV_LOG(LOG_LEVEL_ERROR, "screen view of station %u: %s", station_id_, error.what());
        result_.store(1);
    } catch (...) {
        HV_LOG(LOG_LEVEL_ERROR, "screen view of station %u ended by an unknown error", station_id_);
        result_.store(1);
    }
}

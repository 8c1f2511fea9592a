#include "console/sessions/screen_view_mgr.h"

#include <QIcon>
#include <QMessageBox>

#include <vector>

#include "console/core/console_prompt.h"
#include "console/sessions/device_view.h"
#include "console/sessions/screen_view_thread.h"

// Outside any namespace, as Q_INIT_RESOURCE requires: the error box's icon.
static void LoadScreenViewIcon() { Q_INIT_RESOURCE(console_images); }

namespace {

class QtScreenViewBoxes final : public IScreenViewBoxes {
public:
    void Show(const ScreenViewBox& box) override {
        QMessageBox message(QMessageBox::Critical, box.title, box.text, QMessageBox::Ok, ConsoleMainWindow());
        if (!box.window_icon.isEmpty()) message.setWindowIcon(QIcon(box.window_icon));
        message.exec();
    }
};

QtScreenViewBoxes qt_boxes;

}  // namespace

ScreenViewMgr::ScreenViewMgr(IScreenViewBoxes* boxes, QObject* parent)
    : QObject(parent), boxes_(boxes ? boxes : &qt_boxes) {
    LoadScreenViewIcon();
    // Viewer threads each use their own Xlib connection.
    DeviceView::PrepareXlib();
}

ScreenViewMgr::~ScreenViewMgr() {
    for (auto& [station_id, thread] : views_) thread->View().Stop();
    for (auto& [station_id, thread] : views_) {
        thread->wait();
        delete thread;
    }
    views_.clear();
}

int ScreenViewMgr::DisplayNumberOf(const QString& display) {
    const QString rest = display.left(31).mid(1);
    bool ok = false;
    const int number = rest.section(QLatin1Char('.'), 0, 0).toInt(&ok, 10);
    return ok ? number : 0;
}

void ScreenViewMgr::Start(uint32_t station_id, int display_number, const QString& user) {
    if (DisplayNumberOf(QString::fromLocal8Bit(qgetenv("DISPLAY"))) == display_number) {
        boxes_->Show({tr("Error"), tr("There is no possibility to watch your own session."), QString()});
        return;
    }
    if (IsWatching(station_id)) return;
    auto* thread = new ScreenViewThread(station_id, display_number, user);
    views_[station_id] = thread;
    connect(thread, &QThread::finished, this, &ScreenViewMgr::clean, Qt::QueuedConnection);
    thread->start(QThread::InheritPriority);
}

void ScreenViewMgr::Stop(uint32_t station_id) {
    const auto found = views_.find(station_id);
    if (found == views_.end()) return;
    found->second->View().Stop();
    found->second->wait();
}

void ScreenViewMgr::SetUser(uint32_t station_id, int display_number, const QString& user) {
    const auto found = views_.find(station_id);
    if (found == views_.end() || !found->second->User().isEmpty()) return;
    found->second->SetUserName(user);
    found->second->View().SetUser(display_number, found->second->User().toLatin1().toStdString());
}

void ScreenViewMgr::clean() {
    // A box runs a nested event loop that may call clean() again, so the map
    // is settled before any box is shown.
    int errors = 0;
    for (auto it = views_.begin(); it != views_.end();) {
        ScreenViewThread* thread = it->second;
        if (!thread->isFinished()) {
            ++it;
            continue;
        }
        if (thread->Result() == 1) ++errors;
        it = views_.erase(it);
        delete thread;
    }
    for (int i = 0; i < errors; ++i)
        boxes_->Show({tr("Screen View"), tr("Screen View Error"), QStringLiteral(":/images/halvermoot.png")});
}

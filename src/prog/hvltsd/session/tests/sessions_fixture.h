// What the session-list tests share: a sink that records the events in the
// order they arrive, device records, and a list whose sessions keep their
// files in a private temp folder.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "kdrv/vdev.h"
#include "netapi/message.h"
#include "records/device_record.h"
#include "records/identity.h"
#include "session/sessions.h"
#include "temp_dir.h"

struct SeenEvent {
    uint32_t event;
    uint32_t station_id;
    bool with_record;
    bool operator==(const SeenEvent&) const = default;
};

class RecordingSink : public ISessionEventSink {
public:
    void SessionEvent(uint32_t event, uint32_t station_id, uint32_t, const SessionRecord* record) override {
        std::lock_guard guard(mutex_);
        events_.push_back({event, station_id, record != nullptr});
        // Sessions of one station come and go one at a time: never two
        // announced without a removal between them, never one removed twice.
        int& alive = alive_[station_id];
        if (event == NETAPI_EVENT_SESSION_ADDED) ++alive;
        if (event == NETAPI_EVENT_SESSION_REMOVED) --alive;
        if (alive < 0 || alive > 1) balanced_ = false;
    }
    std::vector<SeenEvent> Events() {
        std::lock_guard guard(mutex_);
        return events_;
    }
    size_t Count(uint32_t event) {
        std::lock_guard guard(mutex_);
        size_t n = 0;
        for (const SeenEvent& seen : events_) n += seen.event == event;
        return n;
    }
    bool Balanced() {
        std::lock_guard guard(mutex_);
        return balanced_;
    }

private:
    std::mutex mutex_;
    std::vector<SeenEvent> events_;
    std::map<uint32_t, int> alive_;
    bool balanced_ = true;
};

class CountingBusTarget : public IStationNotifyTarget {
public:
    void EmitNotify() override {
        std::lock_guard guard(mutex_);
        ++signals;
    }
    int Signals() {
        std::lock_guard guard(mutex_);
        return signals;
    }

private:
    std::mutex mutex_;
    int signals = 0;
};

inline DeviceRecord device(uint32_t type, uint32_t station_id, pid_t link_pid = 0) {
    DeviceRecord record = make_device_record();
    record.device_type = static_cast<uint16_t>(type);
    record.station_id = station_id;
    record.link_pid = static_cast<uint32_t>(link_pid);
    record.model_code = 3000;  // a newer network device: no identity query
    record.width = 1024;
    record.height = 768;
    record.depth = 16;
    return record;
}

class SessionsTest : public ::testing::Test {
protected:
    SessionsTest() {
        list.Assign(new Sessions(Environment()));
        list->SetNotificationSink(&sink);
        list->SetStationNotifyTarget(bus);
    }

    // Sessions keep their files in the test's temp folder.
    SessionEnvironment Environment() {
        SessionEnvironment env;
        env.korrel_conf = dir.Path() + "/korrel.conf";
        env.stations_info = dir.Path() + "/stations";
        env.station_file_dir = dir.Path();
        env.opengl_dir = dir.Path();
        env.autologin.config_dir = dir.Path();
        env.autologin.runtime_dir = dir.Path();
        // A log-in here must not reach the machine's own USB volumes.
        env.user_changed = [](int, const std::string&, bool) {};
        // Network sessions need a video device to stay listed: a stand-in
        // that is never mapped.
        env.create_video_device = [](const VideoDeviceRequest&, int* queue_id) {
            *queue_id = -1;
            return vdev_create(1, 4096);
        };
        return env;
    }
    ~SessionsTest() override {
        list->DropAll();
        list->SetNotificationSink(nullptr);
    }

    // The session number the list gave.
    uint32_t Add(uint32_t type, uint32_t station_id, pid_t link_pid = 0) {
        DeviceRecord record = device(type, station_id, link_pid);
        list->AddSession(record);
        return record.session_number;
    }

    std::optional<uint32_t> NumberOf(uint32_t station_id) {
        SessionHolder session;
        if (!list->FindByStation(station_id, session)) return std::nullopt;
        return session->SessionNumber();
    }

    TempDir dir;
    RecordingSink sink;
    std::shared_ptr<CountingBusTarget> bus = std::make_shared<CountingBusTarget>();
    CxAutoCastPointer<Sessions> list;
};

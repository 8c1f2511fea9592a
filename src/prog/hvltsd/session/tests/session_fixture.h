// What the session tests share: the recording display manager, recording
// fakes of the owning list and the USB mounting, records of the four device
// types, and an environment whose files live in a private temp folder.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "fake_display_manager_client.h"
#include "records/device_record.h"
#include "records/identity.h"
#include "session/session.h"
#include "temp_dir.h"

using namespace std::chrono_literals;

class RecordingOwner : public SessionOwner {
public:
    struct Event {
        uint32_t event;
        Session* session;
    };
    void NotifyEvent(uint32_t event, Session* session, uint32_t) override {
        std::lock_guard lock(mutex_);
        events.push_back({event, session});
    }
    std::mutex mutex_;
    std::vector<Event> events;
};

struct UserChange {
    int station;
    std::string user;
    bool logged_in;
    bool operator==(const UserChange&) const = default;
};

inline DeviceRecord make_record(uint32_t type, uint32_t station_id, uint32_t serial = 1) {
    DeviceRecord record = make_device_record();
    record.device_type = static_cast<uint16_t>(type);
    record.station_id = station_id;
    record.serial_number = serial;
    record.session_number = 3;
    record.model_code = 3000;  // newer network device: no identity query
    record.width = 1024;
    record.height = 768;
    record.depth = 16;
    return record;
}

// PCI card 1 (from 0), station 2: station id 35.
constexpr uint32_t kPciStationId = pci_station_id(1, 2);

class SessionTest : public ::testing::Test {
protected:
    SessionTest() {
        env.display_manager = display_manager;
        env.user_changed = [this](int station, const std::string& user, bool logged_in) {
            std::lock_guard lock(changes_mutex);
            user_changes.push_back({station, user, logged_in});
        };
        env.korrel_conf = dir.File("korrel.conf");
        env.stations_info = dir.File("stations");
        env.station_file_dir = dir.Path();
        env.opengl_dir = dir.Path();
        env.input_endpoint_dir = dir.Path();
        env.autologin.config_dir = dir.Path();
        env.autologin.runtime_dir = dir.Path();
        env.usb_retry_interval = 20ms;
        env.device_query_timeout = 300ms;
    }

    CxAutoCastPointer<Session> Make(const DeviceRecord& record) {
        return CxAutoCastPointer<Session>(new Session(record, owner.Get(), env));
    }

    // Waits for a USB box's display thread to end (it holds the session).
    static void WaitForDisplayThread(Session& session) {
        for (int i = 0; i < 500 && session.DisplayThreadRunning(); ++i) std::this_thread::sleep_for(10ms);
        ASSERT_FALSE(session.DisplayThreadRunning());
    }

    TempDir dir;
    std::shared_ptr<FakeDisplayManagerClient> display_manager = std::make_shared<FakeDisplayManagerClient>();
    CxAutoCastPointer<RecordingOwner> owner{new RecordingOwner};
    std::mutex changes_mutex;
    std::vector<UserChange> user_changes;
    SessionEnvironment env;
};

// A user of the password database other than the one the test runs as, when
// it runs as root, so that an owner change shows.
inline std::string known_user() {
    if (geteuid() == 0) return "nobody";
    const char* name = getenv("USER");
    return name ? name : "nobody";
}

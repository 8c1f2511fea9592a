// What the session tests share: recording fakes of the display manager, the
// owning list and the USB mounting, records of the four device types, and an
// environment whose files live in a private temp folder.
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

#include "records/device_record.h"
#include "records/identity.h"
#include "session/session.h"
#include "temp_dir.h"

using namespace std::chrono_literals;

class FakeDisplayManager : public IDisplayManagerClient {
public:
    using Start = std::tuple<std::string, std::string, std::string>;

    std::optional<std::string> StartDisplay(const std::string& device, const std::string& deviceId,
                                            const std::string& sessionId) override {
        std::unique_lock lock(mutex_);
        starts_.emplace_back(device, deviceId, sessionId);
        ++inside_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !hold_; });
        --inside_;
        if (answers_.empty()) return std::nullopt;
        std::optional<std::string> answer = answers_.front();
        if (answers_.size() > 1) answers_.erase(answers_.begin());
        return answer;
    }
    void StopDisplay(const std::string& display) override {
        std::lock_guard lock(mutex_);
        stops_.push_back(display);
    }

    // Answers in turn; the last one repeats. None: every start fails.
    void Answer(std::vector<std::optional<std::string>> answers) {
        std::lock_guard lock(mutex_);
        answers_ = std::move(answers);
    }
    // Starts wait inside the call until Release.
    void Hold() {
        std::lock_guard lock(mutex_);
        hold_ = true;
    }
    void Release() {
        std::lock_guard lock(mutex_);
        hold_ = false;
        changed_.notify_all();
    }
    void WaitUntilInside() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return inside_ > 0; });
    }
    std::vector<Start> Starts() {
        std::lock_guard lock(mutex_);
        return starts_;
    }
    std::vector<std::string> Stops() {
        std::lock_guard lock(mutex_);
        return stops_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool hold_ = false;
    int inside_ = 0;
    std::vector<std::optional<std::string>> answers_;
    std::vector<Start> starts_;
    std::vector<std::string> stops_;
};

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
    bool loggedIn;
    bool operator==(const UserChange&) const = default;
};

inline DeviceRecord make_record(uint32_t type, uint32_t stationId, uint32_t serial = 1) {
    DeviceRecord record = make_device_record();
    record.device_type = static_cast<uint16_t>(type);
    record.station_id = stationId;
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
        env.displayManager = displayManager;
        env.userChanged = [this](int station, const std::string& user, bool loggedIn) {
            std::lock_guard lock(changesMutex);
            userChanges.push_back({station, user, loggedIn});
        };
        env.korrelConf = dir.File("korrel.conf");
        env.stationsInfo = dir.File("stations");
        env.stationFileDir = dir.Path();
        env.openglDir = dir.Path();
        env.autologin.configDir = dir.Path();
        env.autologin.runtimeDir = dir.Path();
        env.usbRetryInterval = 20ms;
        env.deviceQueryTimeout = 300ms;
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
    std::shared_ptr<FakeDisplayManager> displayManager = std::make_shared<FakeDisplayManager>();
    CxAutoCastPointer<RecordingOwner> owner{new RecordingOwner};
    std::mutex changesMutex;
    std::vector<UserChange> userChanges;
    SessionEnvironment env;
};

// A user of the password database other than the one the test runs as, when
// it runs as root, so that an owner change shows.
inline std::string known_user() {
    if (geteuid() == 0) return "nobody";
    const char* name = getenv("USER");
    return name ? name : "nobody";
}

// Sessions and displays that no longer belong together, in the real session
// list: a display that ended takes its session with it and is never
// stopped again; a display without a session is stopped; a session is ended
// only for a display that was gone when the display manager was asked.
#include "ended_display_session.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "fake_display_manager_client.h"
#include "kdrv/vdev.h"
#include "records/device_record.h"
#include "temp_dir.h"

namespace {

// Stands for a link process: a live process that SIGTERM ends.
class StandInLink {
public:
    StandInLink() {
        pid_ = fork();
        if (pid_ == 0) {
            pause();
            _exit(0);
        }
    }
    ~StandInLink() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_t Pid() const { return pid_; }
    // Whether a signal has ended it, waiting at most `wait` for the end.
    bool Ended(std::chrono::milliseconds wait) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (!ended_ && !(ended_ = waitpid(pid_, nullptr, WNOHANG) == pid_) &&
               std::chrono::steady_clock::now() < deadline) {
            usleep(10000);
        }
        return ended_;
    }
    // A signal sent would have ended it by then.
    bool Ended() { return Ended(std::chrono::milliseconds(200)); }
    bool EndsSoon() { return Ended(std::chrono::seconds(10)); }

private:
    pid_t pid_;
    bool ended_ = false;
};

class EndedDisplaySession : public ::testing::Test {
protected:
    EndedDisplaySession() {
        SessionEnvironment env;
        env.korrel_conf = dir_.Path() + "/korrel.conf";
        env.stations_info = dir_.Path() + "/stations";
        env.station_file_dir = dir_.Path();
        env.opengl_dir = dir_.Path();
        env.autologin.config_dir = dir_.Path();
        env.autologin.runtime_dir = dir_.Path();
        env.user_changed = [](int, const std::string&, bool) {};
        env.display_manager = display_manager_;
        // A network session stays listed only with its video device: a stand-in.
        env.create_video_device = [](const VideoDeviceRequest&, int* queue_id) {
            *queue_id = -1;
            return vdev_create(1, 4096);
        };
        list_.Assign(new Sessions(std::move(env)));
    }
    ~EndedDisplaySession() override { DropAll(); }

    // Empties the list without signalling the stand-ins.
    void DropAll() {
        for (uint32_t station : {61u, 62u, 63u}) {
            if (SessionHolder session = Find(station); session.Get()) session->ClearLinkProcess();
        }
        list_->DropAll();
    }

    // A started network session of `link` that shows `display` (0: none).
    void AddSession(uint32_t station, const StandInLink& link, int display) {
        DeviceRecord record = make_device_record();
        record.device_type = DEVICE_TYPE_NETWORK;
        record.station_id = station;
        record.link_pid = static_cast<uint32_t>(link.Pid());
        record.model_code = 3000;
        record.width = 1024;
        record.height = 768;
        record.depth = 16;
        list_->AddSession(record);
        ASSERT_EQ(list_->StartSession(SESSION_KEY_STATION, station), 0);
        if (display) Find(station)->SetDisplayNumber(display);
    }

    SessionHolder Find(uint32_t station) {
        SessionHolder session;
        list_->FindByStation(station, session);
        return session;
    }
    bool Listed(uint32_t station) { return Find(station).Get() != nullptr; }

    TempDir dir_;
    std::shared_ptr<FakeDisplayManagerClient> display_manager_ = std::make_shared<FakeDisplayManagerClient>();
    CxAutoCastPointer<Sessions> list_;
};

TEST_F(EndedDisplaySession, AnEndedDisplayEndsTheSessionThatShowsItAndIsNotStopped) {
    struct Case {
        const char* label;
        const char* ended;
        bool suspended;  // the device has gone and the display ran on
        bool session_ends;
    };
    const Case cases[] = {
        {"its display", ":9", false, true},
        {"its display, device gone", ":9", true, true},
        {"another display", ":10", false, false},
        {"a text of no display", "9", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        StandInLink link, other_link;
        AddSession(61, link, 9);
        AddSession(62, other_link, 0);
        if (c.suspended) {
            // A logged-in session whose device has gone keeps its display.
            Find(61)->StartUserSession("root");
            list_->Disconnect(Find(61).Get());
            ASSERT_EQ(Find(61)->State(), static_cast<uint32_t>(SESSION_SUSPENDED));
        }

        EXPECT_EQ(end_session_of_ended_display(*list_, c.ended), c.session_ends);

        EXPECT_EQ(Listed(61), !c.session_ends);
        EXPECT_TRUE(Listed(62)) << "another device's session stays";
        EXPECT_EQ(c.session_ends ? link.EndsSoon() : link.Ended(), c.session_ends) << "the link goes with its session";
        EXPECT_FALSE(other_link.Ended());
        EXPECT_FALSE(end_session_of_ended_display(*list_, c.ended)) << "the same signal again changes nothing";
        EXPECT_TRUE(display_manager_->Stops().empty()) << "its number may be another display's by now";
        DropAll();
    }
}

TEST_F(EndedDisplaySession, DisplaysThatNoSessionShowsAreStopped) {
    StandInLink link;
    AddSession(61, link, 9);
    stop_displays_without_session(*list_, {":9", ":10", ":11"}, *display_manager_);
    EXPECT_EQ(display_manager_->Stops(), (std::vector<std::string>{":10", ":11"}));
    EXPECT_TRUE(Listed(61));
    EXPECT_FALSE(link.Ended());
}

// The sessions are taken before the display manager is asked: a display
// started after the question is missing from the answer, and must not end
// its session.
TEST_F(EndedDisplaySession, OnlySessionsWhoseDisplayWasGoneWhenAskedAreEnded) {
    StandInLink gone, running, started_later;
    AddSession(61, gone, 9);
    AddSession(62, running, 10);
    AddSession(63, started_later, 0);
    const ShownDisplays shown = shown_displays(*list_);
    ASSERT_EQ(shown.size(), 2u);
    Find(63)->SetDisplayNumber(11);

    end_sessions_without_display(*list_, shown, {":10"});

    EXPECT_FALSE(Listed(61));
    EXPECT_TRUE(gone.EndsSoon());
    EXPECT_TRUE(Listed(62));
    EXPECT_TRUE(Listed(63));
    EXPECT_FALSE(running.Ended());
    EXPECT_FALSE(started_later.Ended());
    EXPECT_TRUE(display_manager_->Stops().empty());
}

}  // namespace

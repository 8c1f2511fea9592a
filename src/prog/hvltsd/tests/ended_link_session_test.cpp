// A link process has ended: its session, found in the real list by the
// reaped id, loses its display once and goes, and the id is never signalled.
#include "ended_link_session.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "fake_display_manager_client.h"
#include "kdrv/vdev.h"
#include "records/device_record.h"
#include "session/sessions.h"
#include "temp_dir.h"

namespace {

// Stands for the reaped id: a live process that a stray SIGTERM would end.
class StandInProcess {
public:
    StandInProcess() {
        pid_ = fork();
        if (pid_ == 0) {
            pause();
            _exit(0);
        }
    }
    ~StandInProcess() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_t Pid() const { return pid_; }
    bool Alive() const { return waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    pid_t pid_;
};

// A list whose sessions keep their files in `dir` and stop their displays
// through `display_manager`, the same display manager the reaper is given.
CxAutoCastPointer<Sessions> make_list(const TempDir& dir, std::shared_ptr<FakeDisplayManagerClient> display_manager) {
    SessionEnvironment env;
    env.korrel_conf = dir.Path() + "/korrel.conf";
    env.stations_info = dir.Path() + "/stations";
    env.station_file_dir = dir.Path();
    env.opengl_dir = dir.Path();
    env.autologin.config_dir = dir.Path();
    env.autologin.runtime_dir = dir.Path();
    env.user_changed = [](int, const std::string&, bool) {};
    env.display_manager = std::move(display_manager);
    // A network session stays listed only with its video device: a stand-in.
    env.create_video_device = [](const VideoDeviceRequest&, int* queue_id) {
        *queue_id = -1;
        return vdev_create(1, 4096);
    };
    CxAutoCastPointer<Sessions> list;
    list.Assign(new Sessions(std::move(env)));
    return list;
}

void add_link_session(Sessions& list, uint32_t station, pid_t link_pid) {
    DeviceRecord record = make_device_record();
    record.device_type = DEVICE_TYPE_NETWORK;
    record.station_id = station;
    record.link_pid = static_cast<uint32_t>(link_pid);
    record.model_code = 3000;
    record.width = 1024;
    record.height = 768;
    record.depth = 16;
    list.AddSession(record);
}

bool has_station(Sessions& list, uint32_t station) {
    SessionHolder session;
    return list.FindByStation(station, session);
}

TEST(EndedLinkSession, DisplayStoppedOnceSessionGoneAndReapedIdNeverSignalled) {
    struct Case {
        int display_number;  // 0: the session has no display
        std::vector<std::string> stops;
    };
    const Case cases[] = {{9, {":9"}}, {0, {}}};
    for (const Case& c : cases) {
        const std::string label = "display " + std::to_string(c.display_number);
        TempDir dir;
        auto display_manager = std::make_shared<FakeDisplayManagerClient>();
        CxAutoCastPointer<Sessions> list = make_list(dir, display_manager);
        StandInProcess link;
        StandInProcess other_link;
        add_link_session(*list, 61, link.Pid());
        add_link_session(*list, 62, other_link.Pid());
        if (c.display_number) {
            SessionHolder session;
            ASSERT_TRUE(list->FindByStation(61, session));
            session->SetDisplayNumber(c.display_number);
        }

        stop_ended_link_session(*list, link.Pid(), *display_manager);

        EXPECT_FALSE(has_station(*list, 61)) << label;
        EXPECT_TRUE(has_station(*list, 62)) << label << ": another device's session stays";
        EXPECT_TRUE(link.Alive()) << label << ": the reaped id may belong to another process by now";
        EXPECT_EQ(display_manager->Stops(), c.stops) << label;

        // An id of no session changes nothing.
        stop_ended_link_session(*list, link.Pid(), *display_manager);
        EXPECT_EQ(display_manager->Stops(), c.stops) << label;

        SessionHolder other;
        if (list->FindByStation(62, other)) other->ClearLinkProcess();  // the teardown must not signal it
        list->DropAll();
    }
}

}  // namespace

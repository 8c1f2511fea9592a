// Many threads add, start, stop and remove sessions while simulated reaps
// end link processes: numbers stay unique, every removal is announced once,
// and nothing deadlocks (the CTest time-out catches a hang). Run it under
// ThreadSanitizer as the CMakeLists of this folder says.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <set>
#include <thread>

#include "sessions_fixture.h"

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 3000;
constexpr uint32_t kStations = 12;

// Link processes that have ended but are not waited for: signalling them
// succeeds and does nothing, as a live link would be signalled.
class ZombieLinks {
public:
    explicit ZombieLinks(size_t count) {
        for (size_t i = 0; i < count; ++i) {
            pid_t pid = fork();
            if (pid == 0) _exit(0);
            pids_.push_back(pid);
        }
    }
    ~ZombieLinks() {
        for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
    }
    pid_t operator[](size_t i) const { return pids_[i]; }

private:
    std::vector<pid_t> pids_;
};

void expect_unique_numbers(Sessions& list) {
    std::vector<SessionHolder> sessions;
    list.CollectByType(DEVICE_TYPE_NETWORK, sessions);
    std::set<uint32_t> numbers;
    for (SessionHolder& session : sessions) {
        EXPECT_TRUE(numbers.insert(session->SessionNumber()).second) << "number " << session->SessionNumber();
    }
}

TEST_F(SessionsTest, StressKeepsNumbersUniqueAndAnnouncesEachRemovalOnce) {
    ZombieLinks links(kStations);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(static_cast<unsigned>(t) * 7919u + 1);
            for (int round = 0; round < kRounds; ++round) {
                const uint32_t index = random() % kStations;
                const uint32_t station = index + 1;
                switch (random() % 6) {
                case 0:
                case 1: {
                    DeviceRecord record = device(DEVICE_TYPE_NETWORK, station, links[index]);
                    list->AddSession(record);
                    break;
                }
                case 2: list->StartSession(SESSION_KEY_STATION, station); break;
                case 3: list->RemoveSession(SESSION_KEY_STATION, station); break;
                case 4: {
                    // The link's own stop by its process id.
                    list->RemoveSession(SESSION_KEY_PROCESS, static_cast<uint32_t>(links[index]));
                    break;
                }
                case 5: {
                    // The reaper: forget the link, then stop what was found.
                    SessionHolder session;
                    if (list->FindByPid(links[index], session)) {
                        session->ClearLinkProcess();
                        list->StopSession(session.Get());
                    }
                    break;
                }
                }
                if (round % 50 == 0) expect_unique_numbers(*list);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();

    expect_unique_numbers(*list);
    EXPECT_TRUE(sink.Balanced()) << "a station was announced twice or removed twice";
    EXPECT_EQ(sink.Count(NETAPI_EVENT_SESSION_ADDED) - sink.Count(NETAPI_EVENT_SESSION_REMOVED), list->Count());

    // Whatever is left still has its link: stop them without a signal.
    std::vector<SessionHolder> left;
    list->CollectByType(DEVICE_TYPE_NETWORK, left);
    for (SessionHolder& session : left) session->ClearLinkProcess();
}

}  // namespace

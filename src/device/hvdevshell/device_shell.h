// The device shell: cycles of choosing a server and running one protocol
// client per head, in manual or automatic-connection mode.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "device_nodes.h"
#include "head_input.h"
#include "shell_profiles.h"
#include "shell_programs.h"
#include "shell_rules.h"
#include "shell_setup.h"

namespace hvdevshell {

class DeviceShell {
public:
    DeviceShell(const ShellPaths& paths, const ShellTimings& timings, hvdev::IDeviceNodes& nodes);
    ~DeviceShell();

    // Runs cycles until an error ends the shell; the exit status then (-1).
    int Run();

private:
    struct Head {
        int number = 0;
        std::string fb_path;
        int fb_fd = -1;
        std::atomic<bool> idle{true};
        bool connect_wanted = false;
        DisplayState display;
        std::unique_ptr<HeadInput> input;
    };

    void ReadProfiles();
    bool ChooseServer();  // under mutex_
    void RunCycle();
    bool StartHeads();
    void HeadThread(Head& head);
    void AutomaticLoop(Head& head);
    void ManualLoop(Head& head);
    HeadInput::Turn ReadTurn(Head& head);
    Clock::duration BlankDelay() const;
    int ConnectClient(Head& head);
    void AfterAutomaticRun(Head& head, int status);
    bool WaitAllIdle();
    bool AllIdle() const;
    void StopAutomaticConnection();  // under mutex_
    void Show(int head, std::string_view picture) const { programs_.ShowPicture(head, picture); }

    const ShellPaths& paths_;
    const ShellTimings& timings_;
    hvdev::IDeviceNodes& nodes_;
    ShellPrograms programs_;
    std::unique_ptr<hv_server_groups> groups_;
    ShellProfiles profiles_;
    bool auto_connect_ = false;

    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    CycleState state_;
    std::string server_;
    Clock::time_point gave_up_at_{};
    std::optional<Clock::time_point> reconnect_at_;
    Head heads_[kHeadCount];
};

}  // namespace hvdevshell

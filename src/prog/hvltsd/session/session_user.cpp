// A user's log-in and log-out at a session.
#include <sys/msg.h>

#include <cstring>

#include "kdrv/station_queue.h"
#include "kdrv/stream_notice.h"
#include "records/identity.h"
#include "session/owner_change.h"
#include "session/session.h"
#include "sys/log.h"
#include "sys/user_account.h"

void Session::StartUserSession(const std::string& user) {
    // A longer name would be cut to another user's name.
    if (user.size() > kSessionUserNameMax || user.find('\0') != std::string::npos) {
        HV_LOG(LOG_LEVEL_ERROR, "Session %s: refused user name of %zu characters", name_.c_str(), user.size());
        return;
    }
    {
        Guard guard(lock_);
        user_name_ = user;
    }
    // The USB mounting has a lock of its own, never taken under ours.
    if (env_.user_changed) env_.user_changed(static_cast<int>(station_id_), user, !user.empty());

    if (!user.empty()) {
        const std::optional<UserAccount> account = find_user_account(user);
        Guard guard(lock_);
        if (account) {
            HandStationToUser(account->uid, account->gid);
            state_ = SESSION_AUTHORIZED;
        }
        if (device_type_ != DEVICE_TYPE_PCI_STATION && video_device_) {
            if (vdev_map(video_device_)) vdev_set_state(video_device_, 0);
            vdev_unmap(video_device_);
            SendUserToStation(user);
        }
    } else if (device_type_ == DEVICE_TYPE_NETWORK) {
        Stop();
    }
    if (owner_) owner_->NotifyEvent(kSessionEventUserChanged, nullptr, 0);
}

void Session::HandStationToUser(uid_t uid, gid_t gid) {
    const std::string station = std::to_string(station_id_);
    change_owner_of_regular_file(env_.station_file_dir.empty() ? station : env_.station_file_dir + "/" + station, uid,
                                 gid);
    // The link's stream notice socket: the user's GL programs send to it.
    change_owner_of_socket(stream_notice_path(env_.opengl_dir, display_number_), uid, gid);
    // The segment is private to its owner; the user's GL programs attach it.
    if (video_device_ && device_type_ != DEVICE_TYPE_PCI_STATION &&
        !change_owner_of_segment(vdev_get_segment_id(video_device_), uid, gid))
        HV_LOG(LOG_LEVEL_ERROR, "Session %s: video segment not handed to the user", name_.c_str());
}

void Session::SendUserToStation(const std::string& user) {
    StationQueueMessage message{};
    message.type = STATION_QUEUE_USER_STARTED;
    std::memcpy(message.data, user.data(), user.size());
    if (msgsnd(queue_id_, &message, user.size(), IPC_NOWAIT) != 0) {
        char text[128];
        HV_LOG(LOG_LEVEL_ERROR, "MSG error %s", strerror_r(errno, text, sizeof text));
    }
}

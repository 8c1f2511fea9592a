// hv_TexSubImage2D's work on a whole 1280 x 720 frame (settings, header,
// lock, scale and the datagram) against the scaler alone on the same frame,
// in the same run: median milliseconds and their ratio (goal: 1.3 at most).
// Runs in private IPC and mount namespaces with a Drav segment of its own.
//
//   hvgl_bench [--smoke] [--repeat N]
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench_run.h"
#include "gl_hooks.h"
#include "hvscale.h"
#include "videodev/video_device.h"

namespace {

constexpr uint32_t kStation = 4711;
constexpr int kWidth = 1280, kHeight = 720;

bool enter_private_world(std::string& why) {
    if (unshare(CLONE_NEWIPC | CLONE_NEWNS) != 0) return why = "unshare: " + std::string(strerror(errno)), false;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "/run", "tmpfs", MS_NOSUID | MS_NODEV, "mode=755") != 0)
        return why = "private /run: " + std::string(strerror(errno)), false;
    return true;
}

// The link's side of the notice: bound, so every datagram is taken.
int bind_notice(const char* path) {
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
    return fd;
}

int drain(int fd) {
    char byte;
    int count = 0;
    while (recv(fd, &byte, 1, 0) == 1) ++count;
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    const unsigned repeat = bench_repeat_option(argc, argv);
    if (repeat == 0) return 2;

    std::string why;
    if (!enter_private_world(why)) {
        std::fprintf(stderr, "hvgl_bench: %s\n", why.c_str());
        return 1;
    }
    VirtualDevice* device = BuildVideoDevice(kDravLayout, kStation, 1024, 768, 16);
    if (!device || vdev_commit(device) != 0) {
        std::fprintf(stderr, "hvgl_bench: no Drav segment\n");
        return 1;
    }
    const int notice = bind_notice("/var/run/hv_opengl_10");
    setenv("HV_SESSION", std::to_string(kStation).c_str(), 1);
    setenv("DISPLAY", ":10", 1);

    std::vector<uint8_t> frame(size_t(kWidth) * kHeight * 4);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i * 2654435761u >> 13);
    GlHookEnvironment env;
    env.config_path = "/run/korrel.conf";  // none: the defaults, SMOOTH among them
    GlHooks hooks(env);
    hooks.TexImage2D(kWidth, kHeight);
    HvglPacking packing{};
    int announced = 0;
    const double hook_ms = median_ms(repeat, [&] {
        hooks.TexSubImage2D(0, 0, kWidth, kHeight, HVGL_BGRA, HVGL_UNSIGNED_BYTE, frame.data(), &packing);
        announced += drain(notice);
    });
    std::vector<uint8_t> picture(size_t(kWidth / 2) * (kHeight / 2) * 3);
    int path = 0;
    const double scaler_ms = median_ms(repeat, [&] {
        path = hvscale_scale(picture.data(), kWidth / 2 * 3, frame.data(), kWidth * 4, kWidth, kHeight, 2, 2, 0,
                             kScaleSmooth, 32, kColourBgrx, kColourRgb);
    });
    vdev_destroy(device);
    if (notice >= 0) close(notice);
    if (announced != int(repeat) + 1 || path != kScaledSmooth) {
        std::fprintf(stderr, "hvgl_bench: %d of %u updates announced, scaler path %d\n", announced, repeat + 1, path);
        return 1;
    }
    // A goal, reported and never failed on: timings vary with the machine's load.
    std::printf("%-28s %9s %10s\n", "1280x720 BGRX -> 640x360", "ms", "Mpixel/s");
    std::printf("%-28s %9.3f %10.1f\n", "hv_TexSubImage2D", hook_ms, kWidth * kHeight / hook_ms / 1000.0);
    std::printf("%-28s %9.3f %10.1f\n", "hvscale_scale SMOOTH", scaler_ms, kWidth * kHeight / scaler_ms / 1000.0);
    std::printf("hook %.2fx the scaler (goal 1.3)\n", hook_ms / scaler_ms);
    return 0;
}

// GL threads of one process: one registers images of two sizes in turn,
// another updates the larger one. Every drawn picture has one image's size
// and factors, never a mix (and ThreadSanitizer sees no race on the state).
#include <atomic>
#include <chrono>
#include <thread>

#include "gl_hooks_fixture.h"

namespace {

TEST_F(GlHooksTest, ThreadsShareTheImageStateUnderOneLock) {
    ASSERT_NO_FATAL_FAILURE(MakeSegment(kDravLayout));
    auto hooks = Hooks();
    const std::vector<uint8_t> frame = pattern(1280, 720);
    std::atomic<bool> done{false};
    std::thread registering([&] {
        for (int i = 0; i < 60; ++i) {
            hooks->TexImage2D(i % 2 ? 1280 : 320, i % 2 ? 720 : 200);
            std::this_thread::sleep_for(std::chrono::microseconds(200));  // lets the other thread in
        }
        done = true;
    });
    int drawn = 0;
    while (!done) {
        Update(*hooks, 0, 0, 1280, 720, frame.data());
        // The hook holds the process lock for a whole frame: give the other
        // thread its turn (a sanitizer build makes each frame slow).
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (Notices() == 0) continue;
        ++drawn;
        // Only the larger image takes this region: its plan, 2 by 2.
        EXPECT_EQ(Word(kStreamAreaPictureWidthOffset), 640u);
        EXPECT_EQ(Word(kStreamAreaPictureHeightOffset), 360u);
    }
    registering.join();
    EXPECT_EQ(Word(kStreamAreaLockOffset), 0u);
    RecordProperty("drawn", drawn);
}

}  // namespace

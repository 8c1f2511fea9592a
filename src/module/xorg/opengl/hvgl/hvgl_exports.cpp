// The two symbols libhvgl.so exports. Nothing may leave them: the caller is
// the GL implementation of an application that knows nothing of us.
#include "gl_hooks.h"
#include "hvgl_hooks.h"
#include "util_log.h"

namespace {

// Never destroyed: a GL thread may still call a hook while the process exits.
GlHooks& process_hooks() {
    static GlHooks* hooks = new GlHooks();
    return *hooks;
}

template <typename Work>
void guarded(const char* hook, Work&& work) noexcept {
    try {
        work();
    } catch (...) {
        UTIL_LOG_ERR("%s failed", hook);
    }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void hv_TexImage2D(void*, uint32_t, int32_t, int32_t, int32_t width,
                                                                     int32_t height, int32_t, uint32_t, uint32_t,
                                                                     const void*, const HvglPacking*, void*, void*) {
    guarded("hv_TexImage2D", [&] { process_hooks().TexImage2D(width, height); });
}

extern "C" __attribute__((visibility("default"))) void hv_TexSubImage2D(void*, uint32_t, int32_t, int32_t x, int32_t y,
                                                                        int32_t width, int32_t height, uint32_t format,
                                                                        uint32_t type, const void* pixels,
                                                                        const HvglPacking* packing, void*, void*) {
    guarded("hv_TexSubImage2D",
            [&] { process_hooks().TexSubImage2D(x, y, width, height, format, type, pixels, packing); });
}

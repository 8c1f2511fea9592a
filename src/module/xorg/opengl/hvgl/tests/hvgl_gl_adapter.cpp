// Test stand-in for a GL implementation that calls the hooks: preloaded into
// a GL program, it takes glTexImage2D and glTexSubImage2D, lets the real
// functions do their work, then calls the hooks with the unpack state as the
// packing record. Only for programs that call the two functions directly.
#include <GL/gl.h>
#include <GL/glext.h>
#include <dlfcn.h>

#include <cstdint>

#include "hvgl_hooks.h"

namespace {

using TexImage2D = void (*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);
using TexSubImage2D = void (*)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*);

HvglPacking current_packing() {
    HvglPacking packing{};
    GLint buffer = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &packing.alignment);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &packing.row_length);
    glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &packing.skip_pixels);
    glGetIntegerv(GL_UNPACK_SKIP_ROWS, &packing.skip_rows);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &buffer);
    packing.unpack_buffer = buffer ? reinterpret_cast<const void*>(static_cast<uintptr_t>(buffer)) : nullptr;
    return packing;
}

}  // namespace

extern "C" void glTexImage2D(GLenum target, GLint level, GLint internal_format, GLsizei width, GLsizei height,
                             GLint border, GLenum format, GLenum type, const void* pixels) {
    static const auto real = reinterpret_cast<TexImage2D>(dlsym(RTLD_NEXT, "glTexImage2D"));
    if (real) real(target, level, internal_format, width, height, border, format, type, pixels);
    const HvglPacking packing = current_packing();
    hv_TexImage2D(nullptr, target, level, internal_format, width, height, border, format, type, pixels, &packing,
                  nullptr, nullptr);
}

extern "C" void glTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
                                GLenum format, GLenum type, const void* pixels) {
    static const auto real = reinterpret_cast<TexSubImage2D>(dlsym(RTLD_NEXT, "glTexSubImage2D"));
    if (real) real(target, level, x, y, width, height, format, type, pixels);
    const HvglPacking packing = current_packing();
    hv_TexSubImage2D(nullptr, target, level, x, y, width, height, format, type, pixels, &packing, nullptr, nullptr);
}

// A small GL program of the tests: makes a GLX context on $DISPLAY, gives a
// texture the size of the test picture and uploads the picture into it ten
// times a second until SIGTERM or the given number of seconds has passed.
//
//   gl_texture_probe WIDTH HEIGHT SECONDS
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "gl_test_picture.h"

namespace {

// The handler does nothing but set this flag, the kind of object a signal handler may portably
// write; the upload loop polls it.
volatile sig_atomic_t stop_requested = 0;

void on_term(int) { stop_requested = 1; }

}  // namespace

// Each failure has its own exit code: 2 for usage, 3 for no display, 4 for no visual, 5 for no
// context and 6 for a GL error found after the uploads.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT SECONDS\n", argv[0]);
        return 2;
    }
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]), seconds = std::atoi(argv[3]);
    signal(SIGTERM, on_term);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no display\n");
        return 3;
    }
    int attributes[] = {GLX_RGBA, GLX_RED_SIZE, 1, GLX_GREEN_SIZE, 1, GLX_BLUE_SIZE, 1, None};
    XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attributes);
    if (!visual) {
        std::fprintf(stderr, "no GLX visual\n");
        return 4;
    }
    const Window root = RootWindow(display, visual->screen);
    XSetWindowAttributes window_attributes{};
    // A window whose visual differs from its parent's cannot inherit the parent's colormap, so it
    // gets one made for the chosen visual.
    window_attributes.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    // The window is never mapped. It exists only to make the context current, so its size has
    // nothing to do with the texture's.
    const Window window = XCreateWindow(display, root, 0, 0, 64, 64, 0, visual->depth, InputOutput, visual->visual,
                                        CWColormap, &window_attributes);
    GLXContext context = glXCreateContext(display, visual, nullptr, True);
    if (!context || !glXMakeCurrent(display, window, context)) {
        std::fprintf(stderr, "no GL context\n");
        return 5;
    }
    std::printf("renderer %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Null pixels reserve the storage without filling it; the content arrives through
    // glTexSubImage2D below.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    const std::vector<uint8_t> picture = gl_test_picture(width, height);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int uploads = 0;
    while (!stop_requested && std::chrono::steady_clock::now() < end) {
        // GL_BGRA with unsigned bytes matches the picture's byte order, and four bytes a pixel
        // keep its rows tight under the default unpack alignment of 4.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, picture.data());
        // Waits until GL has completed the upload, so the line "uploaded" is not printed ahead of
        // it.
        glFinish();
        if (++uploads == 1) std::printf("uploaded\n");
        // Output to a pipe is buffered in blocks; without the flush a waiting reader would see the
        // lines only at exit.
        std::fflush(stdout);
        usleep(100 * 1000);
    }
    // Read while the context is still current. GL keeps an error flag until it is asked for, so
    // one call here also catches an error from an early upload.
    const GLenum error = glGetError();

    glDeleteTextures(1, &texture);
    glXMakeCurrent(display, None, nullptr);
    glXDestroyContext(display, context);
    XDestroyWindow(display, window);
    XFreeColormap(display, window_attributes.colormap);
    XFree(visual);
    XCloseDisplay(display);
    std::printf("uploads %d, GL error 0x%x\n", uploads, error);
    return error == GL_NO_ERROR ? 0 : 6;
}

// The start-up of hv-console: the application, the one main window, the
// request counter's seed, the root check and the event loop.
#pragma once

#include "console/core/request_sequence.h"

#include <QWidget>

#include <functional>
#include <memory>

// What start-up needs of the main window.
class IConsoleWindow {
public:
    virtual ~IConsoleWindow() = default;
    // The window itself, shown after Init and parent of the console's boxes.
    virtual QWidget& Widget() = 0;
    // The second set-up step; false ends the console with status 1.
    virtual bool Init() = 0;
};

// Holds a window class that has Init() -> bool, so main passes the real one
// as ConsoleWindowOf<HvConsole>.
template <class Window>
class ConsoleWindowOf final : public IConsoleWindow {
public:
    QWidget& Widget() override { return window_; }
    bool Init() override { return window_.Init(); }

private:
    Window window_;
};

// Made once the application object exists.
using ConsoleWindowFactory = std::function<std::unique_ptr<IConsoleWindow>()>;

// Runs the console and returns the event loop's result. A normal user's start
// is re-launched through a privilege tool, and it, like a false Init, ends
// the process with status 1 without destroying the window (nothing saved).
int RunConsole(int argc, char** argv, const ConsoleWindowFactory& make_window,
               const RandomSource& random = ReadKernelRandom);

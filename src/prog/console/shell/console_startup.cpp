#include "console/shell/console_startup.h"

#include "console/core/console_prompt.h"
#include "console/shell/privilege_relaunch.h"

#include <QApplication>

#include <X11/Xlib.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>

int RunConsole(int argc, char** argv, const ConsoleWindowFactory& make_window, const RandomSource& random) {
    // Before any other Xlib call: viewer threads use Xlib on their own.
    XInitThreads();
    QApplication app(argc, argv);
    app.setApplicationName("hv-console");

    std::unique_ptr<IConsoleWindow> window = make_window();
    SetConsoleMainWindow(&window->Widget());
    SeedRequestSequence(random);

    if (getuid() != 0) RelaunchAsRoot(&window->Widget());
    if (!window->Init()) {
        // Without the window's destructor: nothing is saved.
        std::fflush(nullptr);
        std::exit(1);
    }

    window->Widget().show();
    const int status = app.exec();
    window.reset();
    return status;
}

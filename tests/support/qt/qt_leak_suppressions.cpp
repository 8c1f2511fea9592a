// Qt's offscreen platform keeps its screen and font objects until the
// process ends; the leak checker is told so, for Qt's own allocations only.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt5Core.so\nleak:libQt5Gui.so\nleak:libQt5Widgets.so\nleak:libqoffscreen.so\n"
           "leak:libfontconfig.so\n";
}

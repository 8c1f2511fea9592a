// Qt and GLib are not built for ThreadSanitizer: their own locks and atomics
// are invisible to it, so races inside them (the bus connection's thread,
// the event dispatcher) are reported falsely. Races in our code, whose
// frames are ours, still show.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libQt5Core.so\nrace:libQt5DBus.so\nrace:libQt5Gui.so\nrace:libQt5Widgets.so\nrace:libglib-2.0.so\n";
}

// hv-observer: shows the observer notice until the console ends it with
// SIGINT. The console starts it as the watched session's user, so it needs
// no root rights and asks for none on that user's screen.
#include <QApplication>

#include "observer.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    auto* observer = new Observer;
    observer->show();
    const int status = app.exec();
    delete observer;
    (void)status;
    return 0;
}

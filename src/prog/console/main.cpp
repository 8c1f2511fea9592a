// hv-console: the administrator's console.
#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setApplicationName("hv-console");
    return 0;
}

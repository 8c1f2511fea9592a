/*
 * Places the notice on the primary screen, builds its form and lets a left-button drag move it.
 * The press handler stores the pointer's offset from the frame corner; the move handler subtracts
 * it from the new pointer position.
 */
#include "observer.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include "observer_placement.h"

Observer::Observer() : QDialog(nullptr, Qt::SplashScreen), dragOffset(0, 0) {
    setWindowOpacity(0.7);
    // The default screen's available area (what availableGeometry(-1) gave).
    if (const QScreen* screen = QGuiApplication::primaryScreen()) move(observer_position(screen->availableGeometry()));
    setupUi(this);
}

Observer::~Observer() = default;

void Observer::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Pressing at (800, 500) with the frame at (760, 490) stores (40, 10); moving to (900, 600)
    // then puts the frame at (860, 590).
    dragOffset = event->globalPos() - frameGeometry().topLeft();
    event->accept();
}

void Observer::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    move(event->globalPos() - dragOffset);
    event->accept();
}

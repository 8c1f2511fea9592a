// The frameless, half-transparent notice that an administrator watches the
// session; the user drags it with the left button.
#pragma once

#include <QDialog>
#include <QPoint>

#include "ui_observe_window_class.h"

class Observer : public QDialog, public Ui_ObserveWindowClass {
    Q_OBJECT

public:
    Observer();
    ~Observer() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPoint dragOffset;
};

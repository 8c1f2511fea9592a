// Building blocks of the hand-written dialog forms.
#pragma once

#include <QWidget>

class QLineEdit;

// A widget or layout with its object name, as a form names its parts.
template <class Part>
Part* NewNamed(QWidget* parent, const char* name) {
    auto* part = new Part(parent);
    part->setObjectName(name);
    return part;
}

// The password field of the console's password dialogs: at most 16
// characters, shown as dots.
QLineEdit* NewPasswordEdit(QWidget* parent, const char* name);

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

// A line edit that takes at most `max_length` characters.
QLineEdit* NewLimitedEdit(QWidget* parent, const char* name, int max_length);

// The password field of the console's password dialogs: at most 16
// characters, shown as dots.
QLineEdit* NewPasswordEdit(QWidget* parent, const char* name);

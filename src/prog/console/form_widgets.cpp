/*
 * Builds named line edits with a length limit; the password edit is a limited one with masked
 * input.
 */
#include "console/form_widgets.h"

#include <QLineEdit>

namespace {
constexpr int kPasswordLength = 16;
}  // namespace

QLineEdit* NewLimitedEdit(QWidget* parent, const char* name, int max_length) {
    auto* edit = NewNamed<QLineEdit>(parent, name);
    edit->setMaxLength(max_length);
    return edit;
}

QLineEdit* NewPasswordEdit(QWidget* parent, const char* name) {
    auto* edit = NewLimitedEdit(parent, name, kPasswordLength);
    // Masks the display only; text() still returns what was typed.
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

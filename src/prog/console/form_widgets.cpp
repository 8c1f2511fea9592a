#include "console/form_widgets.h"

#include <QLineEdit>

namespace {
constexpr int kPasswordLength = 16;
}  // namespace

QLineEdit* NewPasswordEdit(QWidget* parent, const char* name) {
    auto* edit = NewNamed<QLineEdit>(parent, name);
    edit->setMaxLength(kPasswordLength);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

// The administrator password: the prompt of the gate and the dialog that
// sets it.
#include "console/dialogs/ask_password_dlg.h"
#include "console/dialogs/set_password_dlg.h"
#include "console/shell/hv_console.h"

#include <QLineEdit>

std::optional<QString> AskAdminPasswordWithDialog(QWidget* parent, const QString& title, const QString& text) {
    AskPasswordDlg dialog(parent, title, text);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.ui.lineEditPassword->text();
}

void SetAdminPasswordWithDialog(QWidget* parent) {
    SetPasswordDlg dialog(parent, nullptr, true);
    dialog.exec();
}

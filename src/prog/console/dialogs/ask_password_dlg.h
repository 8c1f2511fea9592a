// The one-field password prompt. It checks nothing itself: the opener
// compares the entry with the password it knows.
#pragma once

#include <QDialog>

#include "ui_ask_password_dlg.h"

class AskPasswordDlg : public QDialog {
    Q_OBJECT

public:
    // `text` may name a device, so it is shown as plain text.
    AskPasswordDlg(QWidget* parent, const QString& title, const QString& text);
    ~AskPasswordDlg() override;
    AskPasswordDlg(const AskPasswordDlg&) = delete;
    AskPasswordDlg& operator=(const AskPasswordDlg&) = delete;

    // The opener reads ui.lineEditPassword after exec() gave Accepted.
    Ui::AskPassword ui;
};

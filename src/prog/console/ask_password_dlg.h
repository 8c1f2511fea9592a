// The one-field password prompt. It checks nothing itself: the opener
// compares the entry with the password it knows.
#pragma once

#include <QDialog>

class QDialogButtonBox;
class QGridLayout;
class QLabel;
class QLineEdit;

// The form "AskPassword", a plain record of its widgets.
class Ui_AskPassword {
public:
    QGridLayout* gridLayout_2 = nullptr;
    QGridLayout* gridLayout = nullptr;
    QLabel* labelPicture = nullptr;
    QLabel* labelInfoText = nullptr;
    QLabel* labelEnterPassword = nullptr;
    QLineEdit* lineEditPassword = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};

namespace Ui {
class AskPassword : public Ui_AskPassword {};
}  // namespace Ui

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

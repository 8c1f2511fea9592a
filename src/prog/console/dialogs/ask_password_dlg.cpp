/*
 * Shows a caller's title and text with one entry field and ends as accepted or rejected, whatever
 * was typed. The opener must read the entry while the dialog still exists, because the destructor
 * wipes the field.
 */
#include "console/dialogs/ask_password_dlg.h"

#include "console/core/console_routines.h"
#include "console/core/password_wipe.h"

#include <QDialogButtonBox>
#include <QPixmap>
#include <QPushButton>

AskPasswordDlg::AskPasswordDlg(QWidget* parent, const QString& title, const QString& text) : QDialog(parent) {
    ui.setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(title);
    LoadConsoleImages();
    ui.labelPicture->setPixmap(QPixmap(":/images/SetupPassword.png"));
    ui.labelInfoText->setText(text);
    ui.lineEditPassword->setFocus();
    connect(ui.buttonBox->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, &QDialog::accept);
    connect(ui.buttonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this, &QDialog::reject);
}

AskPasswordDlg::~AskPasswordDlg() { WipeLineEdit(ui.lineEditPassword); }

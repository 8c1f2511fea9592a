/*
 * Builds a fixed-size modal-style prompt with a picture, a message, one password field and OK and
 * Cancel buttons. The constructor first creates the widgets through setupUi, then fills in the
 * caller's title and text and connects the buttons to the dialog's result. The entry stays in the
 * line edit for the opener to read, and is wiped when the dialog is destroyed.
 */
#include "console/ask_password_dlg.h"

#include "console/console_routines.h"
#include "console/form_widgets.h"
#include "console/password_wipe.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

void Ui_AskPassword::setupUi(QDialog* dialog) {
    dialog->setObjectName("AskPassword");
    dialog->setFixedSize(360, 150);
    gridLayout_2 = NewNamed<QGridLayout>(dialog, "gridLayout_2");
    // Created without a parent; addLayout at the end of the setup hands it to the outer layout,
    // which then owns it.
    gridLayout = NewNamed<QGridLayout>(nullptr, "gridLayout");

    labelPicture = NewNamed<QLabel>(dialog, "labelPicture");
    labelPicture->setFixedSize(32, 32);
    labelInfoText = NewNamed<QLabel>(dialog, "labelInfoText");
    labelInfoText->setAlignment(Qt::AlignCenter);
    labelInfoText->setWordWrap(true);
    labelInfoText->setTextFormat(Qt::PlainText);
    labelEnterPassword = NewNamed<QLabel>(dialog, "labelEnterPassword");
    lineEditPassword = NewPasswordEdit(dialog, "lineEditPassword");
    buttonBox = NewNamed<QDialogButtonBox>(dialog, "buttonBox");
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);

    gridLayout->addWidget(labelPicture, 0, 0);
    gridLayout->addWidget(labelInfoText, 0, 1);
    gridLayout->addWidget(labelEnterPassword, 1, 0);
    gridLayout->addWidget(lineEditPassword, 1, 1);
    gridLayout->addWidget(buttonBox, 2, 0, 1, 2);
    gridLayout_2->addLayout(gridLayout, 0, 0);
    retranslateUi(dialog);
}

// Sets only the fixed label. The title and the message come from the constructor's arguments, so
// calling this again leaves them alone.
void Ui_AskPassword::retranslateUi(QDialog*) {
    labelEnterPassword->setText(QCoreApplication::translate("AskPassword", "Enter password:"));
}

AskPasswordDlg::AskPasswordDlg(QWidget* parent, const QString& title, const QString& text) : QDialog(parent) {
    ui.setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(title);
    // Stays ahead of the pixmap: a resource path that is not registered gives an empty picture and
    // no error.
    LoadConsoleImages();
    ui.labelPicture->setPixmap(QPixmap(":/images/SetupPassword.png"));
    ui.labelInfoText->setText(text);
    ui.lineEditPassword->setFocus();
    connect(ui.buttonBox->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, &QDialog::accept);
    connect(ui.buttonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this, &QDialog::reject);
}

// The destructor's body runs before QWidget deletes the child widgets, so the line edit still
// exists here. An opener must take the entry before the dialog goes.
AskPasswordDlg::~AskPasswordDlg() { WipeLineEdit(ui.lineEditPassword); }

/*
 * Lets the user write a plain text message, starting from a line with the sender and the time when
 * USER is set. While the user types, MessageChanged holds the text to the maximum length; on Send,
 * ButtonSendClicked closes the dialog only if there is text. GetText reads the editor itself, so
 * the opener must call it before the dialog is destroyed.
 */
#include "console/dialogs/send_admin_message.h"

#include "console/core/console_prompt.h"
#include "console/core/console_routines.h"

#include <QDate>
#include <QDialogButtonBox>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QTime>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kBoldWeight = 75;
constexpr int kNormalWeight = 50;
constexpr int kEditorPointSize = 10;

QString StartingText() {
    if (!qEnvironmentVariableIsSet("USER")) return {};
    // The three strings go in with one arg() call, so a "%2" inside the user name is not taken for
    // a marker.
    return SendAdminMessage::tr("From %1 - %2 %3")
        .arg(qEnvironmentVariable("USER"), QDate::currentDate().toString(Qt::ISODate),
             QTime::currentTime().toString(Qt::ISODate));
}

}  // namespace

SendAdminMessage::SendAdminMessage(QWidget* parent, const QString& recipient) : QDialog(parent) {
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(tr("Send Message"));
    setFixedSize(420, 260);

    recipient_label_ = new QLabel(this);
    message_label_ = new QLabel(this);
    message_edit_ = new QTextEdit(this);
    button_box_ = new QDialogButtonBox(QDialogButtonBox::Cancel, Qt::Horizontal, this);
    LoadConsoleImages();
    // With the action role the button does not make the box emit accepted(), so ButtonSendClicked
    // alone decides whether the dialog closes.
    QPushButton* send = button_box_->addButton(tr("Send"), QDialogButtonBox::ActionRole);
    send->setIcon(QIcon(":/images/SendMessage.png"));

    QFont label_font = recipient_label_->font();
    label_font.setWeight(kBoldWeight);
    recipient_label_->setFont(label_font);
    message_label_->setFont(label_font);
    QFont editor_font = message_edit_->font();
    editor_font.setWeight(kNormalWeight);
    editor_font.setPointSize(kEditorPointSize);
    message_edit_->setFont(editor_font);
    message_edit_->setAcceptRichText(false);

    // The recipient is a session name from outside: never rich text.
    recipient_label_->setTextFormat(Qt::PlainText);
    recipient_label_->setText(tr("To:") + "   " + recipient);
    message_label_->setText(tr("Message:"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(recipient_label_);
    layout->addWidget(message_label_);
    layout->addWidget(message_edit_);
    layout->addWidget(button_box_);

    // Set before textChanged is connected, so the starting text does not go through
    // MessageChanged.
    message_edit_->setPlainText(StartingText());
    message_edit_->setFocus();
    message_edit_->moveCursor(QTextCursor::End);

    connect(message_edit_, &QTextEdit::textChanged, this, &SendAdminMessage::MessageChanged);
    connect(button_box_->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this, &QDialog::reject);
    connect(send, &QPushButton::clicked, this, &SendAdminMessage::ButtonSendClicked);
}

// Deletes the buttons first; the box and the other widgets are children and go with the base
// class.
SendAdminMessage::~SendAdminMessage() { button_box_->clear(); }

QString SendAdminMessage::GetText() const { return message_edit_->toPlainText(); }

void SendAdminMessage::MessageChanged() {
    // Setting the cut text below raises textChanged again.
    if (cutting_) return;
    const QString text = message_edit_->toPlainText();
    if (text.size() <= kMaxMessageLength) return;
    cutting_ = true;
    // Read before setPlainText resets it. After a paste that leaves 300 characters and the caret
    // at 300, the caret ends at 255; a caret at 40 stays at 40.
    const int position = message_edit_->textCursor().position();
    ConsoleBox::Warning(this, tr("You reached maximum message size."));
    // The cut is made at the end, so text inserted in the middle pushes out the last characters,
    // not the new ones.
    message_edit_->setPlainText(text.left(kMaxMessageLength));
    // The document's cursors were reset by setPlainText: put the caret back
    // where it was, as far as the cut text reaches.
    QTextCursor cursor = message_edit_->textCursor();
    cursor.setPosition(std::min(position, kMaxMessageLength));
    message_edit_->setTextCursor(cursor);
    cutting_ = false;
}

void SendAdminMessage::ButtonSendClicked() {
    // Only a wholly empty text is refused; blanks count as a message. The result 1 equals
    // QDialog::Accepted.
    if (!message_edit_->toPlainText().isEmpty()) {
        done(1);
        return;
    }
    ConsoleBox::Warning(this, tr("Please, enter message text."));
    message_edit_->setFocus();
}

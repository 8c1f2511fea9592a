// The dialog in which the administrator writes a text message for a
// session; the opener takes the text after the dialog was accepted.
#pragma once

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QTextEdit;

class SendAdminMessage : public QDialog {
    Q_OBJECT

public:
    // Messages longer than this are cut.
    static constexpr int kMaxMessageLength = 255;

    SendAdminMessage(QWidget* parent, const QString& recipient);
    ~SendAdminMessage() override;
    SendAdminMessage(const SendAdminMessage&) = delete;
    SendAdminMessage& operator=(const SendAdminMessage&) = delete;

    QString GetText() const;

public slots:
    void MessageChanged();
    void ButtonSendClicked();

private:
    QLabel* recipient_label_ = nullptr;
    QLabel* message_label_ = nullptr;
    QTextEdit* message_edit_ = nullptr;
    QDialogButtonBox* button_box_ = nullptr;
    bool cutting_ = false;  // set while MessageChanged puts the cut text back
};

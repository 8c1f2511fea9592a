/*
 * Checks the message dialog's starting text, its limit of 255 characters and its Send and Cancel
 * buttons. The tests fix USER with a UserVariable before building a dialog, because the starting
 * text depends on it. They reach the inner widgets through findChild, and the warnings raised
 * along the way are read back from prompt_.
 */
#include "console/dialogs/send_admin_message.h"
#include "console_test_app.h"

#include <QClipboard>
#include <QDate>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Sets or removes USER for the lifetime of the object.
class UserVariable {
public:
    explicit UserVariable(const std::optional<QByteArray>& value) {
        // An unset variable leaves kept_ empty, which makes the destructor unset USER again. A
        // variable that is set but empty is kept as an empty value and restored as such.
        if (qEnvironmentVariableIsSet("USER")) kept_ = qgetenv("USER");
        if (value)
            qputenv("USER", *value);
        else
            qunsetenv("USER");
    }
    ~UserVariable() {
        if (kept_)
            qputenv("USER", *kept_);
        else
            qunsetenv("USER");
    }
    // A copy would put the old value back at its own end, while the first object may still need
    // USER changed.
    UserVariable(const UserVariable&) = delete;
    UserVariable& operator=(const UserVariable&) = delete;

private:
    std::optional<QByteArray> kept_;
};

class SendAdminMessageTest : public ::testing::Test {
protected:
    SendAdminMessageTest() { ConsoleTestApp(); }

    static QTextEdit* Editor(SendAdminMessage& dialog) { return dialog.findChild<QTextEdit*>(); }
    static QPushButton* SendButton(SendAdminMessage& dialog) {
        for (auto* button : dialog.findChild<QDialogButtonBox*>()->buttons())
            if (button->text() == "Send") return qobject_cast<QPushButton*>(button);
        return nullptr;
    }
    // Goes through the clipboard so that the whole text arrives as one insertion, unlike typing,
    // which sends one key at a time.
    static void Paste(QTextEdit* editor, const QString& text) {
        QApplication::clipboard()->setText(text);
        editor->paste();
    }

    ScriptedPrompt prompt_;
};

TEST_F(SendAdminMessageTest, StartingTextDependsOnUser) {
    struct Case {
        const char* name;
        std::optional<QByteArray> user;
        bool sent;
        QStringList warnings;
    };
    const Case cases[] = {
        {"user set", QByteArray("alice"), true, {}},
        {"user unset", std::nullopt, false, {"Please, enter message text."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture lives for the whole test, so boxes from the previous case would otherwise be
        // counted again.
        prompt_.boxes.clear();
        // Declared before the dialog, so it is destroyed after it and USER holds the case's value
        // for the dialog's whole life.
        UserVariable user(c.user);
        SendAdminMessage dialog(nullptr, "session 3");
        dialog.show();
        const QString text = dialog.GetText();
        if (c.user) {
            const QRegularExpression start("^From alice - (\\d{4}-\\d{2}-\\d{2}) \\d{2}:\\d{2}:\\d{2}$");
            const auto match = start.match(text);
            ASSERT_TRUE(match.hasMatch()) << text.toStdString();
            // One day of difference is allowed because midnight may pass between the dialog's
            // stamp and this check.
            EXPECT_LE(qAbs(QDate::fromString(match.captured(1), Qt::ISODate).daysTo(QDate::currentDate())), 1);
            // The cursor must stand after the heading, so that typing continues behind it.
            EXPECT_EQ(Editor(dialog)->textCursor().position(), text.size());
        } else {
            EXPECT_EQ(text, "");
        }
        QTest::mouseClick(SendButton(dialog), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), c.sent ? 1 : 0);
        // A dialog that is still open also reports 0, so visibility is what tells a refused Send
        // from a closed dialog.
        EXPECT_EQ(dialog.isVisible(), !c.sent);
        EXPECT_EQ(prompt_.WarningsOver(&dialog), c.warnings);
    }
}

TEST_F(SendAdminMessageTest, MessageIsCutAtTheLimitWithOneWarning) {
    struct Case {
        const char* name;
        int pasted;
        int kept;
        int warnings;
    };
    const Case cases[] = {
        {"at the limit", 255, 255, 0},
        {"one over", 256, 255, 1},
        {"pasted 300", 300, 255, 1},
    };
    // Without USER the editor starts empty, leaving all 255 characters to the pasted text.
    UserVariable user(std::nullopt);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompt_.boxes.clear();
        SendAdminMessage dialog(nullptr, "session 3");
        dialog.show();
        QString text;
        // The running alphabet shows which end was cut: of 256 characters the last, a "v" at index
        // 255, must go.
        for (int i = 0; i < c.pasted; ++i) text += QChar('a' + i % 26);
        Paste(Editor(dialog), text);
        EXPECT_EQ(dialog.GetText(), text.left(c.kept));
        // Stops the test on a wrong count, since boxes[0] is read next.
        ASSERT_EQ(static_cast<int>(prompt_.boxes.size()), c.warnings);
        if (c.warnings) {
            EXPECT_EQ(prompt_.boxes[0].text, "You reached maximum message size.");
        }
        // Typing on after the cut adds at the end and is cut again.
        QTest::keyClicks(Editor(dialog), "z");
        // Each case holds 255 characters after the paste, so the "z" would make 256 and is
        // dropped.
        EXPECT_EQ(dialog.GetText().size(), 255);
        QTest::mouseClick(SendButton(dialog), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), 1);
    }
}

TEST_F(SendAdminMessageTest, CancelRejectsAndTheRecipientIsPlainText) {
    UserVariable user(QByteArray("bob"));
    // The recipient contains markup on purpose: the label must show the tags as typed.
    SendAdminMessage dialog(nullptr, "<b>guest</b>");
    EXPECT_EQ(dialog.windowTitle(), "Send Message");
    QStringList labels;
    for (auto* label : dialog.findChildren<QLabel*>()) {
        labels << label->text();
        // 75 is QFont::Bold on the weight scale of 0 to 99.
        EXPECT_EQ(label->font().weight(), 75);
    }
    EXPECT_TRUE(labels.contains("To:   <b>guest</b>"));
    EXPECT_TRUE(labels.contains("Message:"));
    for (auto* label : dialog.findChildren<QLabel*>())
        if (label->text().startsWith("To:")) {
            // With Qt's default automatic detection the tags would be rendered as bold text
            // instead.
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    EXPECT_FALSE(Editor(dialog)->acceptRichText());
    dialog.show();
    QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(prompt_.boxes.empty());
}

}  // namespace

/*
 * Sends the console's message boxes, text inputs and file choices through one replaceable
 * answerer. The ConsoleBox functions pack their arguments into a request, settle the parent widget
 * and hand it to current_prompt, which is the Qt implementation until SetUserPrompt installs
 * another. The main window and the current answerer are state shared by the whole program, so a
 * change to either affects later boxes from every page. With the Qt answerer a call returns only
 * once the user has closed the dialog.
 */
#include "console/core/console_prompt.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QPointer>

namespace {

QMessageBox::Icon IconOf(BoxKind kind) {
    switch (kind) {
    case BoxKind::kInformation: return QMessageBox::Information;
    case BoxKind::kQuestion: return QMessageBox::Question;
    case BoxKind::kWarning: return QMessageBox::Warning;
    case BoxKind::kCritical: return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

class QtUserPrompt final : public IUserPrompt {
public:
    QMessageBox::StandardButton Ask(const ConsoleBoxRequest& request) override {
        // Texts carry names that devices report: plain text unless the
        // caller escaped them.
        QMessageBox box(IconOf(request.kind), QString::fromLatin1(kConsoleBoxTitle), request.text, request.buttons,
                        request.parent);
        // Qt's default format guesses from the content and would render text that looks like
        // markup, so the format is set before the box is shown.
        box.setTextFormat(request.format);
        box.setDefaultButton(request.default_button);
        // A result of -1 is reported as Cancel even for a box that offered only Ok, so callers may
        // get a button they did not ask for.
        if (box.exec() == -1) return QMessageBox::Cancel;
        return box.standardButton(box.clickedButton());
    }

    std::optional<QString> GetText(const TextInputRequest& request) override {
        bool accepted = false;
        QString text = QInputDialog::getText(request.parent, request.title, request.label, QLineEdit::Normal,
                                             request.text, &accepted);
        // The flag, not the text, tells cancelling apart from accepting an empty field: the latter
        // returns an empty string, not nullopt.
        if (!accepted) return std::nullopt;
        return text;
    }

    QString GetFileName(const FileDialogRequest& request) override {
        // The save dialog accepts a name that does not exist yet; the open dialog wants an
        // existing file.
        if (request.save)
            return QFileDialog::getSaveFileName(request.parent, request.caption, request.folder, request.filter);
        return QFileDialog::getOpenFileName(request.parent, request.caption, request.folder, request.filter);
    }
};

QtUserPrompt qt_prompt;
IUserPrompt* current_prompt = &qt_prompt;
// QPointer turns null by itself when the window is destroyed, so later boxes never get a dangling
// parent.
QPointer<QWidget> main_window;

// The result is still null before the main window is set or after it is gone; Qt then shows a
// dialog without a parent.
QWidget* ParentOr(QWidget* parent) { return parent ? parent : main_window.data(); }

QMessageBox::StandardButton AskWith(BoxKind kind, QWidget* parent, const QString& text,
                                    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button) {
    // The format is left out here, so these boxes keep the request's plain text default.
    return current_prompt->Ask({kind, ParentOr(parent), text, buttons, default_button});
}

}  // namespace

void SetConsoleMainWindow(QWidget* window) { main_window = window; }

QWidget* ConsoleMainWindow() { return main_window.data(); }

// The pointer is kept, not owned: the caller must keep the object alive until another answerer, or
// null, is installed.
void SetUserPrompt(IUserPrompt* prompt) { current_prompt = prompt ? prompt : &qt_prompt; }

namespace ConsoleBox {

QMessageBox::StandardButton Information(QWidget* parent, const QString& text) {
    return AskWith(BoxKind::kInformation, parent, text, QMessageBox::Ok, QMessageBox::Ok);
}

QMessageBox::StandardButton Warning(QWidget* parent, const QString& text) {
    return AskWith(BoxKind::kWarning, parent, text, QMessageBox::Ok, QMessageBox::Ok);
}

QMessageBox::StandardButton Critical(QWidget* parent, const QString& text) {
    return AskWith(BoxKind::kCritical, parent, text, QMessageBox::Ok, QMessageBox::Ok);
}

QMessageBox::StandardButton Question(QWidget* parent, const QString& text, QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton default_button) {
    return AskWith(BoxKind::kQuestion, parent, text, buttons, default_button);
}

QMessageBox::StandardButton RichQuestion(QWidget* parent, const QString& text, QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton default_button) {
    // Builds the request directly because AskWith has no way to pass a text format.
    return current_prompt->Ask({BoxKind::kQuestion, ParentOr(parent), text, buttons, default_button, Qt::RichText});
}

std::optional<QString> GetText(QWidget* parent, const QString& title, const QString& label, const QString& text) {
    return current_prompt->GetText({ParentOr(parent), title, label, text});
}

QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter) {
    return current_prompt->GetFileName({ParentOr(parent), caption, folder, filter, false});
}

QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter) {
    return current_prompt->GetFileName({ParentOr(parent), caption, folder, filter, true});
}

}  // namespace ConsoleBox

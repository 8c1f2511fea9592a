// Every message box and input dialog of the console goes through here, so
// that the title, buttons and defaults are in one place and tests can answer
// the boxes instead of a person.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QWidget>

#include <optional>

enum class BoxKind { kInformation, kQuestion, kWarning, kCritical };

struct ConsoleBoxRequest {
    BoxKind kind = BoxKind::kInformation;
    QWidget* parent = nullptr;
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
    // Rich text only where the caller escaped every outside name in it.
    Qt::TextFormat format = Qt::PlainText;
};

struct TextInputRequest {
    QWidget* parent = nullptr;
    QString title;
    QString label;
    QString text;
};

struct FileDialogRequest {
    QWidget* parent = nullptr;
    QString caption;
    QString folder;
    QString filter;
    bool save = false;
};

// Who answers the console's boxes. The default shows real Qt dialogs.
class IUserPrompt {
public:
    virtual ~IUserPrompt() = default;
    // The button pressed.
    virtual QMessageBox::StandardButton Ask(const ConsoleBoxRequest& request) = 0;
    // The entered text, or none when cancelled.
    virtual std::optional<QString> GetText(const TextInputRequest& request) = 0;
    // The chosen file, or empty when cancelled.
    virtual QString GetFileName(const FileDialogRequest& request) = 0;
};

// The title of every console box.
inline constexpr const char* kConsoleBoxTitle = "HV-Console";

// The console's one main window, the parent of boxes that name no other.
// Set by start-up right after the main window is made.
void SetConsoleMainWindow(QWidget* window);
QWidget* ConsoleMainWindow();

// Installs the answerer of later boxes; null puts the Qt dialogs back.
void SetUserPrompt(IUserPrompt* prompt);

namespace ConsoleBox {
// A null parent means the main window.
QMessageBox::StandardButton Information(QWidget* parent, const QString& text);
QMessageBox::StandardButton Warning(QWidget* parent, const QString& text);
QMessageBox::StandardButton Critical(QWidget* parent, const QString& text);
QMessageBox::StandardButton Question(QWidget* parent, const QString& text, QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton default_button);
// A question in rich text: every outside text in it must be escaped
// (QString::toHtmlEscaped).
QMessageBox::StandardButton RichQuestion(QWidget* parent, const QString& text, QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton default_button);
std::optional<QString> GetText(QWidget* parent, const QString& title, const QString& label, const QString& text = {});
QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter);
QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter);
}  // namespace ConsoleBox

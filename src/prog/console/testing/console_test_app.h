// What the console's widget tests share: one headless application, a
// scripted answerer of message boxes and a grab of a widget to a PNG.
#pragma once

#include "console/core/console_prompt.h"

#include <QApplication>
#include <QImage>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <deque>
#include <vector>

// The process's QApplication on the offscreen platform, made on first use.
inline QApplication& ConsoleTestApp() {
    static int argc = 1;
    static char name[] = "hvconsole_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Answers boxes from a queue (OK when the queue is empty) and keeps every
// request; installed for its lifetime.
class ScriptedPrompt final : public IUserPrompt {
public:
    ScriptedPrompt() { SetUserPrompt(this); }
    ~ScriptedPrompt() override { SetUserPrompt(nullptr); }
    ScriptedPrompt(const ScriptedPrompt&) = delete;
    ScriptedPrompt& operator=(const ScriptedPrompt&) = delete;

    QMessageBox::StandardButton Ask(const ConsoleBoxRequest& request) override {
        boxes.push_back(request);
        if (answers.empty()) return QMessageBox::Ok;
        const auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::optional<QString> GetText(const TextInputRequest& request) override {
        text_requests.push_back(request);
        if (texts.empty()) return std::nullopt;
        QString text = texts.front();
        texts.pop_front();
        return text;
    }
    QString GetFileName(const FileDialogRequest& request) override {
        file_requests.push_back(request);
        return file_name;
    }
    // The texts of the warnings among the boxes shown, in order.
    QStringList Warnings() const {
        QStringList texts;
        for (const ConsoleBoxRequest& box : boxes)
            if (box.kind == BoxKind::kWarning) texts << box.text;
        return texts;
    }
    // The texts of the boxes shown, each checked to be a warning over `parent`.
    QStringList WarningsOver(const QWidget* parent) const {
        QStringList texts;
        for (const ConsoleBoxRequest& box : boxes) {
            EXPECT_EQ(box.kind, BoxKind::kWarning) << box.text.toStdString();
            EXPECT_EQ(box.parent, parent) << box.text.toStdString();
            texts << box.text;
        }
        return texts;
    }

    std::deque<QMessageBox::StandardButton> answers;
    std::deque<QString> texts;
    QString file_name;
    std::vector<ConsoleBoxRequest> boxes;
    std::vector<TextInputRequest> text_requests;
    std::vector<FileDialogRequest> file_requests;
};

// Grabs `widget` into "<name>.png" in the test's working folder and reads
// the file back, so a check sees what was written.
inline QImage GrabToPng(QWidget& widget, const QString& name) {
    const QString path = name + ".png";
    widget.grab().save(path, "PNG");
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

// The distinct colours in `area` of `image`.
inline int ColourCount(const QImage& image, const QRect& area) {
    QList<QRgb> seen;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (!seen.contains(image.pixel(x, y))) {
                seen.append(image.pixel(x, y));
                if (seen.size() > 64) return seen.size();
            }
    return seen.size();
}

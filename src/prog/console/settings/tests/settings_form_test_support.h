// What the P610 and Z610 form tests share: a form set up on a bare dialog,
// the walk along the focus chain and a translator that marks one context.
#pragma once

#include "console_test_app.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QTranslator>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstddef>

template <class Form>
class SettingsFormFixture : public ::testing::Test {
protected:
    void SetUp() override { ui.setupUi(&dialog); }
    template <class Widget = QWidget>
    Widget* Find(const char* name) {
        return dialog.findChild<Widget*>(QString::fromLatin1(name));
    }

    QApplication& app = ConsoleTestApp();  // before any widget
    QDialog dialog;
    Form ui;
};

// The names of `wanted` in the order the focus chain from `start` first
// reaches them, once round.
inline QStringList WalkFocusChain(QWidget* start, const QStringList& wanted) {
    QStringList walked;
    QWidget* widget = start;
    do {
        if (wanted.contains(widget->objectName()) && !walked.contains(widget->objectName()))
            walked << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != start);
    return walked;
}

template <std::size_t N>
QStringList NameList(const char* const (&names)[N]) {
    QStringList list;
    for (const char* name : names) list << QString::fromLatin1(name);
    return list;
}

// Gives every text of one context back in brackets.
class BracketTranslator : public QTranslator {
public:
    explicit BracketTranslator(const char* context) : context_(context) {}
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (qstrcmp(context, context_) != 0) return {};
        return QStringLiteral("[%1]").arg(QString::fromUtf8(source));
    }

private:
    const char* context_;
};

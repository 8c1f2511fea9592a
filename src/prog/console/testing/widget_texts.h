// Texts and buttons of a form, found the way a user sees them.
#pragma once

#include <QComboBox>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

inline QStringList ItemTexts(const QComboBox* combo) {
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    return texts;
}

inline QPushButton* ButtonWithText(QWidget& root, const QString& text) {
    for (QPushButton* button : root.findChildren<QPushButton*>())
        if (button->text() == text) return button;
    return nullptr;
}

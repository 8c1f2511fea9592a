// Every text a person sees in the widget tree of a grabbed dialog or page:
// labels, buttons and group titles, plus what `more` reads off other
// widgets (tree rows, say).
#pragma once

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QStringList>
#include <QWidget>

#include <functional>

inline QStringList VisibleTexts(const QWidget& root, const std::function<QStringList(const QWidget&)>& more = nullptr) {
    QStringList texts;
    for (const auto* widget : root.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&root)) continue;
        if (const auto* label = qobject_cast<const QLabel*>(widget)) texts << label->text();
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) texts << button->text();
        if (const auto* group = qobject_cast<const QGroupBox*>(widget)) texts << group->title();
        if (more) texts << more(*widget);
    }
    return texts;
}

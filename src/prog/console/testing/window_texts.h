// What the console's windows show, as texts a test compares, and a wait on the
// event loop.
#pragma once

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QStringList>
#include <QToolBar>
#include <QTreeWidget>

#include <functional>

// Runs the event loop until `condition` holds or `timeout_ms` passed.
inline bool ProcessEventsUntil(const std::function<bool()>& condition, int timeout_ms = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeout_ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

inline QStringList TopLevelTexts(const QTreeWidget& tree) {
    QStringList texts;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) texts << tree.topLevelItem(i)->text(0);
    return texts;
}

inline QStringList ChildTexts(const QTreeWidgetItem& node) {
    QStringList texts;
    for (int i = 0; i < node.childCount(); ++i) texts << node.child(i)->text(0);
    return texts;
}

inline QStringList VisibleToolBarTexts(const QToolBar& tool_bar) {
    QStringList texts;
    for (QAction* action : tool_bar.actions())
        if (action->isVisible()) texts << action->text();
    return texts;
}

inline QStringList EntryTexts(const QListWidget& list) {
    QStringList texts;
    for (int i = 0; i < list.count(); ++i) texts << list.item(i)->text();
    return texts;
}

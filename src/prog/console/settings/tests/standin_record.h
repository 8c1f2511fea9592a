// What a stand-in page or dialog of the tests has been asked: its calls
// by name and the console events it received, in order, so tests can see
// what the main window did with it.
#pragma once

#include <QEvent>
#include <QList>
#include <QStringList>

struct StandinRecord {
    QStringList calls;
    QList<int> events;  // types of the console's events (1000 + code)

    void Call(const QString& what) { calls << what; }
    // Keeps the type of a console event; other events are not kept.
    void Event(const QEvent* event) {
        if (event->type() >= QEvent::User) events << static_cast<int>(event->type());
    }
};

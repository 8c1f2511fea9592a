// Drivers for what a page runs modally in tests: every modal dialog is
// recorded by class and closed, and the next popup menu is read and
// answered with one of its entries (or closed).
#pragma once

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>

#include <functional>
#include <optional>

// Answers the next visible modal dialog of type Dialog with `act`. The
// driver runs inside the modal loop the code under test starts.
template <typename Dialog>
inline void AnswerNextDialog(std::function<void(Dialog&)> act) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        act(*dialog);
    });
    timer->start();
}

// While it lives, rejects every modal dialog that shows and keeps its class
// name; `on_dialog` may act on it first (accept it, say). The command
// sender's dialog is left to run.
class ModalDialogWatch {
public:
    explicit ModalDialogWatch(std::function<void(QDialog&)> on_dialog = nullptr) : on_dialog_(std::move(on_dialog)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible() || dialog == last_) return;
            if (QString(dialog->metaObject()->className()) == "Sender") return;
            last_ = dialog;
            opened << dialog->metaObject()->className();
            if (on_dialog_) on_dialog_(*dialog);
            if (dialog->isVisible()) dialog->reject();
        });
        timer_.start();
    }

    QStringList opened;

private:
    QTimer timer_;
    QDialog* last_ = nullptr;
    std::function<void(QDialog&)> on_dialog_;
};

// An entry of a popup menu as the user sees it.
struct MenuEntry {
    QString text;
    bool enabled;
    bool operator==(const MenuEntry&) const = default;
};

// Answers the next popup menu: keeps its entries (separators as empty
// texts), then activates the entry `choose` like a user pressing Return on
// it, or closes the menu when `choose` is empty.
class PopupMenuDriver {
public:
    explicit PopupMenuDriver(QString choose = {}) : choose_(std::move(choose)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible()) return;
            timer_.stop();
            entries.emplace();
            parent = menu->parentWidget();
            at = menu->pos();
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                entries->push_back({action->isSeparator() ? QString() : action->text(), action->isEnabled()});
                if (!action->isSeparator() && action->text() == choose_) chosen = action;
            }
            if (!chosen) {
                menu->close();
                return;
            }
            menu->setActiveAction(chosen);
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(menu, &press);
        });
        timer_.start();
    }

    // Set once a menu was shown.
    std::optional<QList<MenuEntry>> entries;
    // The shown menu's parent and its top left corner on the screen.
    QWidget* parent = nullptr;
    QPoint at;

private:
    QTimer timer_;
    QString choose_;
};

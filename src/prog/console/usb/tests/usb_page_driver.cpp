// Runs the console's USB page on the offscreen platform with the host's
// paths and applies what the command line asks, as an administrator would:
//   usb_page_driver [assign SYSFS_PATH CODE]... [default CODE] apply
// Prints each node's path and station text after the Apply.
#include "console/usb/usb_model.h"
#include "console/usb/usb_view.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTreeView>

#include <cstdio>
#include <cstring>

namespace {

// Searches depth first, a node before its children, for an exact path match. An invalid index
// means that no node below `parent` has the path.
QModelIndex FindNode(const QAbstractItemModel& model, const QModelIndex& parent, const QString& path) {
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex node = model.index(row, 0, parent);
        const auto* item = static_cast<const UsbTreeItem*>(node.internalPointer());
        if (item->Info()->Path() == path) return node;
        const QModelIndex below = FindNode(model, node, path);
        if (below.isValid()) return below;
    }
    return {};
}

// Prints a node before its children, so the lines follow the order of the tree.
void Print(const QAbstractItemModel& model, const QModelIndex& parent) {
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex node = model.index(row, 0, parent);
        const auto* item = static_cast<const UsbTreeItem*>(node.internalPointer());
        std::printf("%s %s\n", qPrintable(item->Info()->Path()),
                    qPrintable(node.siblingAtColumn(UsbColumnIndex(UsbColumn::kStation)).data().toString()));
        Print(model, node);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // QApplication picks its platform while it is constructed, so this must come first. It also
    // replaces a value inherited from the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    UsbView page(2, nullptr, "USB Assignment");
    auto* tree = page.findChild<QTreeView*>();
    QAbstractItemModel& model = *tree->model();
    QPushButton* apply = nullptr;
    // The button is known by its text, with the ampersand that marks its shortcut key.
    for (QPushButton* button : page.findChildren<QPushButton*>())
        if (button->text() == "&Apply") apply = button;
    QComboBox* default_combo = nullptr;
    // No cell editor has been opened yet, so none of the combos found here is an editor's.
    for (QComboBox* combo : page.findChildren<QComboBox*>()) default_combo = combo;

    for (int i = 1; i < argc; ++i) {
        // An "assign" without both of its values fails this test and ends in the usage message.
        if (std::strcmp(argv[i], "assign") == 0 && i + 2 < argc) {
            const QModelIndex node = FindNode(model, {}, QString::fromLocal8Bit(argv[i + 1]));
            if (!node.isValid()) {
                std::fprintf(stderr, "no node %s\n", argv[i + 1]);
                return 1;
            }
            // The code goes straight to the model, with no editor, so it need not be among a
            // combo's items.
            model.setData(node.siblingAtColumn(UsbColumnIndex(UsbColumn::kStation)), QString(argv[i + 2]));
            // Steps over the two values: "assign" at 1 uses 2 and 3, and the loop goes on at 4.
            i += 2;
        } else if (std::strcmp(argv[i], "default") == 0 && i + 1 < argc) {
            // The lookup is by the item's code, not its label; a code the combo does not hold ends
            // the run with 1.
            const int item = default_combo->findData(QString(argv[++i]));
            if (item < 0) return 1;
            default_combo->setCurrentIndex(item);
            // Qt emits activated for a user's choice, not for setCurrentIndex, so the signal is
            // sent by hand.
            emit default_combo->activated(item);
        } else if (std::strcmp(argv[i], "apply") == 0) {
            // click() does nothing on a disabled button, so without this check a run that changed
            // nothing would still end with 0.
            if (!apply->isEnabled()) {
                std::fprintf(stderr, "nothing to apply\n");
                return 1;
            }
            apply->click();
        } else {
            std::fprintf(stderr, "usage: %s [assign PATH CODE]... [default CODE] apply\n", argv[0]);
            return 2;
        }
    }
    Print(model, {});
    return 0;
}

/*
 * Edits a station cell with a combo whose items pair a label with a code held as text: the label
 * selects the item, the code is what goes to the model. If the status file opened, a change of
 * item runs enableButtons, which commits the editor placed last and posts an event to the parent.
 * Otherwise the choice waits until the view commits the editor.
 */
#include "console/usb/session_combo_box.h"

#include "console/core/hv_custom_event.h"

#include <QComboBox>
#include <QCoreApplication>

QPointer<QWidget> SessionComboBox::lastEditor;

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("SessionComboBox", text); }

}  // namespace

SessionComboBox::SessionComboBox(QObject* parent, QString status_file)
    : QItemDelegate(parent), assignedIcon(":images/assigned.png"), status_file_(std::move(status_file)) {}

QWidget* SessionComboBox::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
    auto* combo = new QComboBox(parent);
    combo->addItem(assignedIcon, Tr("Default"), QString("0"));
    combo->addItem(assignedIcon, Tr("Shared read-write"), QString("-3"));
    combo->addItem(assignedIcon, Tr("Shared read-only"), QString("-4"));
    combo->addItem(assignedIcon, Tr("Host station"), QString("-2"));
    bool opened = false;
    for (const KorrelStatusRecord& record : ReadKorrelStatus(status_file_, &opened)) {
        // Widened: the driver's numbers plus one must not overflow.
        combo->addItem(assignedIcon,
                       Tr("Card %1, Station %2")
                           .arg(static_cast<qint64>(record.numbers[0]) + 1)
                           .arg(static_cast<qint64>(record.numbers[1]) + 1),
                       QString::number(record.numbers[5]));
    }
    // Connected after the items are added: the first item added to an empty combo becomes current,
    // and that change would already run the slot.
    if (opened)
        connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &SessionComboBox::enableButtons);
    return combo;
}

void SessionComboBox::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* combo = static_cast<QComboBox*>(editor);
    // findText gives -1 for an unknown label, which leaves the combo without a selection.
    combo->setCurrentIndex(
        combo->findText(index.data(Qt::DisplayRole).toString(), Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void SessionComboBox::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    auto* combo = static_cast<QComboBox*>(editor);
    // No item selected is no choice: a label that matches no item (a
    // network station's id read as a card station) keeps its code.
    if (combo->currentIndex() < 0) return;
    model->setData(index, combo->currentData(), Qt::EditRole);
}

void SessionComboBox::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                           const QModelIndex&) const {
    editor->setGeometry(option.rect);
    // enableButtons is not told which combo changed, so it commits the one noted here. The
    // QPointer turns null when that widget is deleted.
    lastEditor = editor;
}

void SessionComboBox::enableButtons() {
    // The commit comes first and the event is posted, so the model has been offered the choice
    // before the parent reacts.
    emit commitData(lastEditor);
    if (parent())
        QCoreApplication::postEvent(parent(),
                                    new HvCustomEvent(CommandEventType(ConsoleCommand::kUsbListReady), nullptr));
}

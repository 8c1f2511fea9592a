/*
 * Keeps a singly linked chain of page records and switches between their pages. A tree item
 * carries its record in column 0; SwitchPage reads it through RecordOf, tells the old page that it
 * is leaving and the new one that it has arrived. Removal unlinks a record at once but leaves
 * deleting the page and the item to the event loop.
 */
#include "console/core/result_view.h"

#include "console/core/hv_custom_event.h"
#include "console/core/main_console.h"

#include <QCoreApplication>
#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace {

const int kRecordMetaType = qRegisterMetaType<ResultWidget*>("ResultWidget*");

// Deletes a tree item from the event loop, like deleteLater does for
// objects (tree items are not objects).
class TreeItemReaper final : public QObject {
public:
    explicit TreeItemReaper(QTreeWidgetItem* item) : item_(item) {}
    ~TreeItemReaper() override { delete item_; }

private:
    QTreeWidgetItem* item_;
};

void DetachItem(QTreeWidgetItem* item) {
    if (QTreeWidgetItem* parent = item->parent()) {
        parent->removeChild(item);
    } else if (QTreeWidget* tree = item->treeWidget()) {
        tree->takeTopLevelItem(tree->indexOfTopLevelItem(item));
    }
}

}  // namespace

void ResultWidget::Show() {
    if (!page) return;
    page->setVisible(true);
    // Sent once the page has been made visible; Hide does the reverse and sends first, so both
    // commands arrive while it is shown.
    SendCommand(static_cast<int>(ConsoleCommand::kPageShown));
}

void ResultWidget::Hide() {
    if (!page) return;
    SendCommand(static_cast<int>(ConsoleCommand::kPageHidden));
    page->setVisible(false);
}

void ResultWidget::SendCommand(int code) {
    if (!page) return;
    // sendEvent takes no ownership and returns after the handler has run, so the event can live on
    // the stack.
    QEvent event(CommandEventType(code));
    QCoreApplication::sendEvent(page, &event);
}

ResultView::ResultView(QWidget* parent) : QWidget(parent) { (void)kRecordMetaType; }

ResultView::~ResultView() {
    // Only the records are freed here; the pages and tree items they point to are not touched.
    while (head_) {
        ResultWidget* next = head_->next;
        delete head_;
        head_ = next;
    }
}

ResultWidget* ResultView::AddPage(QWidget* page, int tag) {
    if (page) page->hide();
    auto* record = new ResultWidget{tag, page, nullptr, nullptr, nullptr};
    // Points at the link to fill, so an empty chain needs no special case. Appending at the end
    // lets FindPage return the earliest record of a tag.
    ResultWidget** tail = &head_;
    while (*tail) tail = &(*tail)->next;
    *tail = record;
    return record;
}

void ResultView::RemovePage(ResultWidget* record) {
    ResultWidget** link = &head_;
    while (*link && *link != record) link = &(*link)->next;
    if (!*link) return;
    *link = record->next;
    // Otherwise the next SwitchPage would send to a freed record.
    if (current_ == record) current_ = nullptr;
    if (record->item) {
        // Out of the tree now, so nothing can select it; gone later.
        SetRecordOf(record->item, nullptr);
        DetachItem(record->item);
        (new TreeItemReaper(record->item))->deleteLater();
    }
    if (record->page) {
        record->page->hide();
        record->page->deleteLater();
    }
    // The record goes at once, unlike its page and item, so the caller's pointer is dead after
    // this call.
    delete record;
}

ResultWidget* ResultView::FindPage(int tag) const {
    for (ResultWidget* record = head_; record; record = record->next)
        if (record->tag == tag) return record;
    return nullptr;
}

void ResultView::Relayout() {
    for (ResultWidget* record = head_; record; record = record->next) RelayoutPage(record);
}

void ResultView::RelayoutPage(ResultWidget* record) {
    if (record && record->page) record->page->setGeometry(0, 0, width(), height());
}

void ResultView::SwitchPage(QTreeWidgetItem* item) {
    if (current_) {
        ResultWidget* leaving = current_;
        // Cleared before the calls out, so a command sent from inside them finds no current page.
        current_ = nullptr;
        // Changes on the system settings page are offered for applying.
        if (IMainConsole* console = MainConsole()) console->OfferSystemSettingsApply(leaving->page);
        leaving->Hide();
    }
    ResultWidget* arriving = RecordOf(item);
    if (!arriving) return;
    // Set before Show, so the page's handler already finds itself current.
    current_ = arriving;
    arriving->Show();
}

void ResultView::SendCommandToCurrent(int code) {
    if (current_) current_->SendCommand(code);
}

ResultWidget* ResultView::RecordOf(const QTreeWidgetItem* item) {
    if (!item) return nullptr;
    const QVariant value = item->data(0, Qt::UserRole);
    if (!value.canConvert<ResultWidget*>()) return nullptr;
    return value.value<ResultWidget*>();
}

void ResultView::SetRecordOf(QTreeWidgetItem* item, ResultWidget* record) {
    if (!item) return;
    // Null is stored as an invalid variant, which RecordOf turns back into null.
    item->setData(0, Qt::UserRole, record ? QVariant::fromValue(record) : QVariant());
}

void ResultView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Relayout();
}

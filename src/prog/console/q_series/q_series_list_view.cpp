/*
 * Shows the installed cards as icons and leads from each to its node in the main tree. Row n of
 * the model belongs to entry n of card_nodes_, and the slots rely on that when they turn a clicked
 * row into a node. A refill runs ClearCards, AddCard for each card, then ShowCards. The nodes are
 * borrowed pointers, so the list has to be cleared when the tree's card nodes are replaced.
 */
#include "console/q_series/q_series_list_view.h"

#include "console/core/console_routines.h"
#include "console/core/main_console.h"

#include <QFontMetrics>
#include <QIcon>
#include <QListView>
#include <QPainter>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTreeWidget>

namespace {

constexpr int kCardIconSize = 40;

// Does nothing if the console has no such node or the node is not in a tree.
void ExpandQSeriesNode(const IMainConsole& console) {
    QTreeWidgetItem* q_series = console.FamilyNode(ConsoleFamily::kQSeries);
    if (q_series && q_series->treeWidget()) q_series->setExpanded(true);
}

}  // namespace

QSeriesListView::QSeriesListView(QWidget* parent) : ListView(parent) {
    SetTitle(tr("Q-Series"));
    caption_ = tr("List of installed Q-Series devices:");
    caption_font_.setPixelSize(13);
    caption_height_ = QFontMetrics(caption_font_).height() + 6;

    splitter_ = new QSplitter(Qt::Vertical, this);
    list_view_ = new QListView(splitter_);
    // Has no parent, and setModel() does not take ownership, so the destructor deletes it.
    model_ = new QStandardItemModel();
    list_view_->setModel(model_);
    list_view_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_view_->setIconSize(QSize(kCardIconSize, kCardIconSize));
    connect(list_view_, &QListView::customContextMenuRequested, this, &QSeriesListView::OnCustomContextMenuRequested);
    connect(list_view_, &QListView::doubleClicked, this, &QSeriesListView::OnDoubleClicked);
}

QSeriesListView::~QSeriesListView() {
    card_nodes_.clear();
    // The view lets go of the model before the model goes.
    delete splitter_;
    model_->clear();
    delete model_;
}

// Rows and nodes are dropped together; nodes left over would be matched to the wrong new rows.
void QSeriesListView::ClearCards() {
    model_->clear();
    card_nodes_.clear();
}

void QSeriesListView::AddCard(QTreeWidgetItem* card_node) {
    // Leaves before either list grows, so a null node cannot put rows and nodes out of step.
    if (!card_node) return;
    LoadConsoleImages();
    model_->appendRow(new QStandardItem(QIcon(":/images/qseries.png"), card_node->text(0)));
    card_nodes_ << card_node;
}

// The view already shows the model; it only needs the rows laid out again.
void QSeriesListView::ShowCards() {
    list_view_->setModel(model_);
    list_view_->doItemsLayout();
}

void QSeriesListView::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    const QRect area = rect();
    PaintHeader(painter, area.width(), Title());
    // QRect includes both corner points, hence the -1: with a caption height of 22 the caption
    // takes 22 pixel rows, and the list starts on the next one, as resizeEvent sets it.
    const QRect caption_area(QPoint(area.left() + 4, area.top() + kHeaderBandHeight),
                             QPoint(area.right() - 4, area.top() + kHeaderBandHeight + caption_height_ - 1));
    painter.drawText(caption_area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption_);
    list_view_->clearSelection();
}

void QSeriesListView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QRect area = rect();
    splitter_->setGeometry(QRect(QPoint(area.left(), area.top() + kHeaderBandHeight + caption_height_),
                                 QPoint(area.right(), area.bottom() - 1)));
}

void QSeriesListView::OnDoubleClicked(const QModelIndex& index) {
    IMainConsole* console = MainConsole();
    // The row is checked against card_nodes_ because that is the list it is about to index.
    if (!console || !index.isValid() || index.row() >= card_nodes_.size()) return;
    ExpandQSeriesNode(*console);
    if (QTreeWidgetItem* node = card_nodes_.at(index.row())) console->MakeCurrent(node);
}

void QSeriesListView::OnCustomContextMenuRequested(const QPoint& pos) {
    IMainConsole* console = MainConsole();
    // paintEvent clears the selection but not the current index, so the menu goes by the current
    // index.
    const QModelIndex current = list_view_->currentIndex();
    if (!console || !current.isValid() || current.row() >= card_nodes_.size()) return;
    // A click on empty space opens no menu, even while some row is current.
    if (!list_view_->visualRect(current).contains(pos)) return;
    ExpandQSeriesNode(*console);
    console->ShowTreeContextMenu(this, card_nodes_.at(current.row()), list_view_->mapToGlobal(pos));
}

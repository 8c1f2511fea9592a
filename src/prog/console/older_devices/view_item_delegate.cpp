/*
 * Paints and sizes tree cells, choosing between two row kinds by the type of the top-level item at
 * the row's number. paint and sizeHint both ask RowType, so a row's height and its drawing agree.
 * Text baselines are measured up from the cell's bottom edge. In group rows only column 0 draws,
 * and its line reaches outside that cell.
 */
#include "console/older_devices/view_item_delegate.h"

#include <QApplication>
#include <QPainter>
#include <QTreeWidget>

#include <algorithm>

namespace {

constexpr int kValueRowHeight = 18;
constexpr int kGroupRowHeight = 24;
constexpr int kFirstColumnWidth = 180;
constexpr int kSecondColumnWidth = 200;
constexpr int kValueIndent = 5;
constexpr int kValueBaselineLift = 4;
constexpr int kGroupIndent = 20;
constexpr int kGroupBaselineLift = 5;

int Channel(int from, int to, int i, int steps) {
    const long start = static_cast<long>(from) * 65536;
    const long step = (static_cast<long>(to) * 65536 - start) / steps;
    return static_cast<int>(std::clamp((start + i * step) / 65536, 0L, 255L));
}

}  // namespace

// Step i stops short of `to` while i < steps: red 255 to 0 in 4 steps gives 255, 191, 127, 63.
// With no steps the start colour is returned, which also avoids a division by zero.
QColor GradientStep(const QColor& from, const QColor& to, int i, int steps) {
    if (steps <= 0) return from;
    return QColor(Channel(from.red(), to.red(), i, steps), Channel(from.green(), to.green(), i, steps),
                  Channel(from.blue(), to.blue(), i, steps));
}

ViewItemDelegate::ViewItemDelegate(QTreeWidget* tree) : QAbstractItemDelegate(tree), tree_(tree) {}

// Expects top-level rows, since the row number is looked up directly among the top-level items.
int ViewItemDelegate::RowType(const QModelIndex& index) const {
    const QTreeWidgetItem* item = tree_ ? tree_->topLevelItem(index.row()) : nullptr;
    return item ? item->type() : kOverviewValueRow;
}

void ViewItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QString text = index.data(Qt::DisplayRole).toString();
    if (RowType(index) != kOverviewGroupRow) {
        painter->drawText(option.rect.left() + kValueIndent, option.rect.bottom() - kValueBaselineLift, text);
        return;
    }
    // Other columns stay unpainted so that they don't cover the line drawn from column 0.
    if (index.column() == 0) PaintGroupTitle(painter, option, text);
}

void ViewItemDelegate::PaintGroupTitle(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QString& title) const {
    const QRect cell = option.rect;
    const QFont old_font = painter->font();
    const QPen old_pen = painter->pen();
    painter->fillRect(cell, option.palette.color(QPalette::Base));

    QFont bold = old_font;
    bold.setBold(true);
    // A font sized in pixels reports a point size of -1 and keeps its size.
    if (bold.pointSizeF() > 0) bold.setPointSizeF(bold.pointSizeF() + 1);
    painter->setFont(bold);
    painter->drawText(cell.left() + kGroupIndent, cell.bottom() - kGroupBaselineLift, title);

    // The line runs on under the second column, twice the cell's width.
    const QPalette palette = QApplication::palette();
    const QColor from = palette.color(QPalette::Highlight);
    const QColor to = palette.color(QPalette::Base);
    // A 180 pixel cell gives 360 points.
    const int steps = 2 * (cell.right() - cell.left() + 1);
    for (int i = 0; i < steps; ++i) {
        painter->setPen(GradientStep(from, to, i, steps));
        painter->drawPoint(cell.left() + 2 + i, cell.bottom() + 1);
        painter->drawPoint(cell.left() + 2 + i, cell.bottom() + 2);
    }
    // The painter is shared with the cells drawn next, so font and pen go back.
    painter->setFont(old_font);
    painter->setPen(old_pen);
}

QSize ViewItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    if (RowType(index) == kOverviewGroupRow)
        return index.column() == 0 ? QSize(kFirstColumnWidth, kGroupRowHeight) : QSize();
    return QSize(index.column() == 0 ? kFirstColumnWidth : kSecondColumnWidth, kValueRowHeight);
}

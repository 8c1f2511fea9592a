// Draws the rows of the older-device overview: value rows as plain text,
// group rows as a bold title on the base colour with a line below that
// fades from the highlight colour to the base colour.
#pragma once

#include <QAbstractItemDelegate>
#include <QColor>

class QTreeWidget;

// Item types of the overview's rows.
inline constexpr int kOverviewValueRow = 0;
inline constexpr int kOverviewGroupRow = 1;

// Step `i` of `steps` from `from` to `to`, per channel in 16.16 fixed point.
QColor GradientStep(const QColor& from, const QColor& to, int i, int steps);

class ViewItemDelegate : public QAbstractItemDelegate {
    Q_OBJECT

public:
    // `tree` is the parent and the tree whose rows are drawn.
    explicit ViewItemDelegate(QTreeWidget* tree);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // The item type of the row's top-level item; a value row when unknown.
    int RowType(const QModelIndex& index) const;
    void PaintGroupTitle(QPainter* painter, const QStyleOptionViewItem& option, const QString& title) const;

    QTreeWidget* tree_;
};

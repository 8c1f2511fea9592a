#include "console/core/list_view.h"

#include "console/core/console_routines.h"

#include <QAbstractItemView>
#include <QPainter>

ListView::ListView(QWidget* parent) : QWidget(parent) {}

ListView::~ListView() { delete content_; }

void ListView::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    const QRect area = rect();
    PaintHeader(painter, area.right() - area.left() + 1, title_);
    if (cleared_view_) cleared_view_->clearSelection();
}

void ListView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!content_) return;
    const QRect area = geometry();
    // The page's own rectangle: from just below the band to one pixel above
    // the bottom edge.
    content_->setGeometry(QRect(QPoint(0, kHeaderBandHeight), QPoint(area.width() - 1, area.height() - 2)));
}

/*
 * Paints the band that tops a page: a background image scaled to the width, the title if there is
 * one, a logo at the right and a black rule underneath. The image resources are registered before
 * the first load.
 */
#include "console/core/console_routines.h"

#include <QFont>
#include <QImage>
#include <QPen>

// Outside any namespace, as Q_INIT_RESOURCE requires.
void LoadConsoleImages() {
    static const bool loaded = [] {
        Q_INIT_RESOURCE(console_images);
        return true;
    }();
    (void)loaded;
}

void PaintHeader(QPainter& painter, int width, const QString& title) {
    LoadConsoleImages();
    const QPen kept_pen = painter.pen();

    painter.drawImage(QRect(0, 0, width, kHeaderBandHeight), QImage(":/images/hdrimage.png"));

    if (!title.isEmpty()) {
        const QFont kept_font = painter.font();
        QFont font;
        font.setPointSize(20);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.setBackgroundMode(Qt::TransparentMode);
        // Both corners belong to the box, so it is 72 pixels high (4 to 75).
        painter.drawText(QRect(QPoint(32, 4), QPoint(width + 95, 75)), Qt::AlignLeft | Qt::AlignVCenter, title);
        painter.setFont(kept_font);
    }

    // Drawn after the title, so a long title ends up beneath it.
    const QImage logo(":/images/logo.png");
    painter.drawImage(QPoint(width - logo.width() - 15, (kHeaderBandHeight - logo.height()) / 2), logo);

    painter.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawLine(0, kHeaderBandHeight, width, kHeaderBandHeight);

    painter.setPen(kept_pen);
}

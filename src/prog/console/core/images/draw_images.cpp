// Draws the console's own pictures into the folder given as the argument:
// the page header band, the logo and the two tool-bar icons.
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

// Gives a square canvas with an alpha channel. A new QImage has undefined pixels, so without the
// fill the area around a drawn shape would show random content.
QImage TransparentImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

QImage DrawHeaderBand() {
    QImage image(400, 80, QImage::Format_ARGB32);
    QPainter painter(&image);
    // The gradient line runs from the top left to the bottom right corner, so the colour changes
    // diagonally across the band. The fill covers the whole image, which is why this canvas needs
    // no clearing first.
    QLinearGradient gradient(0, 0, 400, 80);
    gradient.setColorAt(0.0, QColor(18, 52, 96));
    gradient.setColorAt(1.0, QColor(44, 110, 170));
    painter.fillRect(image.rect(), gradient);
    return image;
}

QImage DrawLogo() {
    QImage image = TransparentImage(64);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(240, 180, 40));
    painter.setPen(QPen(Qt::white, 3));
    // A 56-pixel circle at 4 leaves 4 pixels free on each side of the 64-pixel image, room for the
    // outer half of the 3-pixel rim.
    painter.drawEllipse(4, 4, 56, 56);
    painter.setPen(QPen(QColor(18, 52, 96), 6));
    // Two uprights and a crossbar at half their height (y = 32) form an H in the middle of the
    // disc.
    painter.drawLine(22, 16, 22, 48);
    painter.drawLine(42, 16, 42, 48);
    painter.drawLine(22, 32, 42, 32);
    return image;
}

QImage DrawReload() {
    QImage image = TransparentImage(32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(30, 120, 40), 4));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. The
    // arc starts at 60 degrees and sweeps 300, which leaves a gap at the upper right.
    painter.drawArc(6, 6, 20, 20, 60 * 16, 300 * 16);
    QPainterPath head;
    // The arrowhead sits on the arc's 60-degree end, near (21, 7), and points into the gap.
    head.moveTo(20, 2);
    head.lineTo(28, 8);
    head.lineTo(19, 12);
    head.closeSubpath();
    painter.fillPath(head, QColor(30, 120, 40));
    return image;
}

QImage DrawHelp() {
    QImage image = TransparentImage(32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(40, 90, 200));
    // Without a pen the disc has no outline, so it keeps to its 30 pixels and leaves a 1-pixel
    // margin.
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(1, 1, 30, 30);
    painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    // From six o'clock (-90 degrees) counter-clockwise by 270 degrees to nine o'clock: the hook of
    // a question mark. Its start at (16, 18) is where the short stem below continues.
    painter.drawArc(10, 6, 12, 12, -90 * 16, 270 * 16);
    painter.drawLine(16, 18, 16, 20);
    // A single point takes the size and shape of the pen, so the 4-pixel round cap makes it the
    // question mark's dot.
    painter.drawPoint(16, 26);
    return image;
}

// The dialogs' pictures: a padlock, a letter and a monitor.
QImage DrawSetupPassword() {
    QImage image = TransparentImage(32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(90, 90, 100), 4));
    // The upper half of an ellipse is the shackle. Its ends come down at y = 12, and the square
    // caps of the default pen style carry them under the body, which starts at 13 and is drawn
    // later.
    painter.drawArc(9, 3, 14, 18, 0, 180 * 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(220, 170, 30));
    painter.drawRoundedRect(5, 13, 22, 17, 3, 3);
    painter.setBrush(QColor(60, 40, 10));
    // A circle with a narrow slot below it forms the keyhole; both must follow the body or it
    // would cover them.
    painter.drawEllipse(14, 18, 4, 4);
    painter.drawRect(15, 21, 2, 5);
    return image;
}

QImage DrawSendMessage() {
    QImage image = TransparentImage(32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 70, 140), 2));
    painter.setBrush(QColor(250, 250, 240));
    painter.drawRect(3, 8, 26, 17);
    // The two lines run from the upper corners of the sheet to one point at (16, 18), which makes
    // the envelope's flap.
    painter.drawLine(3, 8, 16, 18);
    painter.drawLine(29, 8, 16, 18);
    return image;
}

QImage DrawResolution() {
    QImage image = TransparentImage(32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(50, 50, 60), 2));
    painter.setBrush(QColor(70, 130, 200));
    painter.drawRect(3, 4, 26, 18);
    // A short stand and a wide foot below the screen rectangle, in the same outline pen.
    painter.drawLine(16, 22, 16, 27);
    painter.drawLine(10, 28, 22, 28);
    // The white cross is centred on (16, 13), the middle of the 26 by 18 screen at (3, 4).
    painter.setPen(QPen(Qt::white, 2));
    painter.drawLine(8, 13, 24, 13);
    painter.drawLine(16, 8, 16, 18);
    return image;
}

// The screen view's window icon: a screen with a watching eye.
QImage DrawScreenViewIcon() {
    QImage image = TransparentImage(32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(18, 52, 96));
    painter.setPen(QPen(QColor(200, 210, 220), 2));
    painter.drawRoundedRect(2, 4, 28, 20, 3, 3);
    // fillRect uses the colour it is given and ignores the current pen and brush, so the stand
    // gets no outline.
    painter.fillRect(12, 25, 8, 4, QColor(120, 130, 140));
    painter.setBrush(Qt::white);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(8, 9, 16, 10);
    painter.setBrush(QColor(240, 180, 40));
    // The iris goes on after the white of the eye, which would otherwise hide it.
    painter.drawEllipse(13, 10, 7, 7);
    return image;
}

// The main window's node and tool-bar icons: a rounded tile with a short
// mark, or a plain shape for the player buttons.
QImage DrawTile(QColor colour, const char* mark, int size = 40) {
    QImage image = TransparentImage(size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(QPen(colour.darker(150), 2));
    // The 2-pixel inset keeps the whole outline inside the image. The corner radius follows the
    // size: about 6.7 for a 40-pixel tile and 2.7 for a 16-pixel one.
    painter.drawRoundedRect(QRectF(2, 2, size - 4, size - 4), size / 6.0, size / 6.0);
    QFont font;
    font.setBold(true);
    // Integer division: a tile of 40 gets 16-pixel text, one of 32 gets 12 and one of 16 gets 6.
    // The mark is not shrunk to fit, so it has to be short.
    font.setPixelSize(size * 2 / 5);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::fromLatin1(mark));
    return image;
}

QImage DrawPlay() {
    QImage image = TransparentImage(32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath triangle;
    // The corners are at the upper left, the middle right and the lower left, so the triangle
    // points right.
    triangle.moveTo(8, 4);
    triangle.lineTo(28, 16);
    triangle.lineTo(8, 28);
    triangle.closeSubpath();
    painter.fillPath(triangle, QColor(30, 140, 50));
    return image;
}

QImage DrawStop() {
    QImage image = TransparentImage(32);
    QPainter painter(&image);
    // The square's edges lie on whole pixels, so it is sharp without antialiasing. It leaves 6
    // pixels free on each side.
    painter.fillRect(6, 6, 20, 20, QColor(190, 40, 40));
    return image;
}

// The USB page's station marks, one stroke each: a green tick for an
// assigned node, an empty grey ring for one that follows the default, and a
// red cross for Cancel.
QImage DrawMark(const QPen& pen, const QPainterPath& path) {
    QImage image = TransparentImage(16);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Stroking draws the line alone and uses no brush, so a closed path such as the ring stays
    // transparent inside.
    painter.strokePath(path, pen);
    return image;
}

QPainterPath TickPath() {
    // A short stroke down to (7, 12), then a long one up to (13, 3), in one path so that the pen's
    // join style shapes the corner.
    QPainterPath path(QPointF(3, 8));
    path.lineTo(7, 12);
    path.lineTo(13, 3);
    return path;
}

QPainterPath RingPath() {
    QPainterPath path;
    // The 10-pixel circle leaves 3 pixels on each side of the 16-pixel image, of which the 2-pixel
    // pen takes one.
    path.addEllipse(3, 3, 10, 10);
    return path;
}

QPainterPath CrossPath() {
    QPainterPath path(QPointF(4, 4));
    path.lineTo(12, 12);
    // Starts a second stroke without joining it to the first; a lineTo here would draw an extra
    // edge down the right side.
    path.moveTo(12, 4);
    path.lineTo(4, 12);
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    // The tiles draw text, and Qt's fonts need the application object, so it must exist before the
    // table of images is built.
    QGuiApplication app(argc, argv);
    // Exit codes: 2 for a wrong number of arguments, 1 for a picture that cannot be written, 0
    // when all are written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Each row pairs a file name with its finished picture. The initialiser draws all of them
    // before the first is saved, and a new row is enough to add a picture.
    const struct {
        const char* name;
        QImage image;
    } images[] = {
        {"hdrimage.png", DrawHeaderBand()},
        {"logo.png", DrawLogo()},
        {"reload.png", DrawReload()},
        {"help.png", DrawHelp()},
        {"SetupPassword.png", DrawSetupPassword()},
        {"SendMessage.png", DrawSendMessage()},
        {"resolution.png", DrawResolution()},
        {"halvermoot.png", DrawScreenViewIcon()},
        // The main window's nodes and tool bar.
        {"config.png", DrawTile(QColor(120, 90, 40), "Pr")},
        {"USB1.png", DrawTile(QColor(60, 60, 60), "U")},
        {"stations.png", DrawTile(QColor(40, 110, 160), "St")},
        {"pseries.png", DrawTile(QColor(30, 130, 90), "P")},
        {"zseries.png", DrawTile(QColor(130, 60, 150), "Z")},
        {"Q-Series.png", DrawTile(QColor(170, 90, 30), "Q")},
        {"qseries.png", DrawTile(QColor(200, 120, 50), "q")},
        {"openterm.png", DrawTile(QColor(80, 80, 120), ">_")},
        {"ScreenView.png", DrawTile(QColor(40, 150, 170), "V", 32)},
        {"DisconnectSession.png", DrawTile(QColor(150, 110, 40), "D", 32)},
        {"player_stop.png", DrawStop()},
        {"player_play.png", DrawPlay()},
        // The USB page and its class icons.
        {"assigned.png",
         DrawMark(QPen(QColor(30, 140, 50), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin), TickPath())},
        {"unassigned.png", DrawMark(QPen(QColor(140, 140, 140), 2), RingPath())},
        {"cancel.png", DrawMark(QPen(QColor(190, 40, 40), 3, Qt::SolidLine, Qt::RoundCap), CrossPath())},
        {"device.png", DrawTile(QColor(90, 90, 110), "D", 16)},
        {"audio.png", DrawTile(QColor(160, 60, 120), "A", 16)},
        {"network.png", DrawTile(QColor(40, 120, 160), "N", 16)},
        {"mouse.png", DrawTile(QColor(100, 100, 40), "M", 16)},
        {"camera.png", DrawTile(QColor(60, 60, 160), "C", 16)},
        {"printer.png", DrawTile(QColor(110, 70, 40), "P", 16)},
        {"pendrive.png", DrawTile(QColor(200, 120, 30), "S", 16)},
        {"hub.png", DrawTile(QColor(40, 130, 90), "H", 16)},
        {"key.png", DrawTile(QColor(170, 150, 20), "K", 16)},
        {"tv.png", DrawTile(QColor(30, 30, 30), "V", 16)},
        {"wireless.png", DrawTile(QColor(90, 40, 150), "W", 16)},
        // The device list rows and the column selector.
        {"monitoron.png", DrawTile(QColor(40, 150, 60), "on", 16)},
        {"monitoroff.png", DrawTile(QColor(110, 110, 110), "off", 16)},
        {"login.png", DrawTile(QColor(40, 90, 170), "in", 16)},
        {"ok.png", DrawTile(QColor(40, 150, 60), "ok", 16)},
        // The device group dialog's device models.
        {"P610.png", DrawTile(QColor(30, 130, 90), "P6", 16)},
        {"Z610.png", DrawTile(QColor(130, 60, 150), "Z6", 16)},
        // A session node whose session has a user.
        {"userinfo.png", DrawTile(QColor(40, 130, 150), "U", 16)},
        // The older-device overview's buttons, the program browser and the
        // system settings node.
        {"settings.png", DrawTile(QColor(70, 100, 140), "S", 16)},
        {"keys.png", DrawTile(QColor(170, 140, 30), "K", 16)},
        {"fileopen.png", DrawTile(QColor(190, 150, 60), "O", 16)},
        // The P610 settings dialog's firmware-update page.
        {"up.png", DrawTile(QColor(60, 140, 80), "U", 16)},
    };
    for (const auto& entry : images) {
        const QString path = folder + "/" + entry.name;
        // The format is named, so it does not depend on the file suffix. The first failure ends
        // the run, and pictures saved before it stay in the folder.
        if (!entry.image.save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}

#include "console/core/console_routines.h"
#include "console_test_app.h"

#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// A result page as the console's pages are: the band painted on top, the
// page's title also in its widget tree.
class HeaderPage : public QWidget {
public:
    explicit HeaderPage(const QString& title) : title_(title) {
        resize(640, 240);
        auto* caption = new QLabel(title, this);
        caption->setObjectName("caption");
        caption->move(10, kHeaderBandHeight + 10);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        PaintHeader(painter, width(), title_);
    }

private:
    QString title_;
};

QRect LogoArea(int width) {
    const QImage logo(":/images/logo.png");
    return QRect(width - logo.width() - 15, (kHeaderBandHeight - logo.height()) / 2, logo.width(), logo.height());
}

bool RegionsDiffer(const QImage& a, const QRect& area_a, const QImage& b, const QRect& area_b) {
    for (int y = 0; y < area_a.height(); ++y)
        for (int x = 0; x < area_a.width(); ++x)
            if (a.pixel(area_a.x() + x, area_a.y() + y) != b.pixel(area_b.x() + x, area_b.y() + y)) return true;
    return false;
}

TEST(PaintHeaderTest, PageWithAndWithoutTitle) {
    ConsoleTestApp();
    HeaderPage titled("Sessions");
    HeaderPage untitled("");
    const QImage with_title = GrabToPng(titled, "paint_header_titled");
    const QImage without_title = GrabToPng(untitled, "paint_header_untitled");

    for (const QImage* image : {&with_title, &without_title}) {
        ASSERT_EQ(image->size(), titled.size());
        EXPECT_GT(ColourCount(*image, image->rect()), 2);
        const QRect logo = LogoArea(image->width());
        ASSERT_FALSE(logo.isEmpty());
        // The logo stands out from the band beside it.
        EXPECT_TRUE(RegionsDiffer(*image, logo, *image, logo.translated(-logo.x() + 2, 0)));
        // The rule under the band is black; the page below is not.
        EXPECT_EQ(image->pixel(image->width() / 2, kHeaderBandHeight), qRgb(0, 0, 0));
        EXPECT_EQ(image->pixel(image->width() / 2, image->height() - 5), qRgb(255, 255, 255));
    }

    // Only the titled band has text over it.
    const QRect text_area(32, 4, 200, 72);
    EXPECT_TRUE(RegionsDiffer(with_title, text_area, without_title, text_area));
    const QRect band_right(LogoArea(640).x() - 60, 4, 40, 72);
    EXPECT_FALSE(RegionsDiffer(with_title, band_right, without_title, band_right));

    const auto* caption = titled.findChild<QLabel*>("caption");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), QString("Sessions"));
}

}  // namespace

/*
 * Checks the look, the dragging and the placement of the observer notice without a real display.
 * The form tests build the dialog under Qt's offscreen platform and hand it made-up mouse events
 * directly, reading its geometry back to see whether it moved. Placement is tested apart, as plain
 * arithmetic on rectangles that needs no dialog.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QIcon>
#include <QMouseEvent>

#include "observer.h"
#include "observer_placement.h"

namespace {

class ObserverForm : public ::testing::Test {
protected:
    // Runs before the first fixture object, and so before its Observer: a widget can't be built
    // without a QApplication. The platform variable is set first because the application reads it
    // while it is constructed, and argc and argv are static because Qt keeps referring to them.
    static void SetUpTestSuite() {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "hv_observer_tests";
        static char* argv[] = {name, nullptr};
        static QApplication app(argc, argv);
    }

    // Sends a mouse event at a global position straight to the dialog.
    void Send(QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons held) {
        // The local position is worked out from where the dialog is now, so it stays right after a
        // drag has moved it. sendEvent delivers before it returns, which lets the event live on
        // the stack.
        QMouseEvent event(type, observer_.mapFromGlobal(global), global, button, held, Qt::NoModifier);
        QApplication::sendEvent(&observer_, &event);
    }

    Observer observer_;
};

TEST_F(ObserverForm, FormIsTheFixedHalfTransparentNotice) {
    EXPECT_EQ(observer_.objectName(), "ObserveWindowClass");
    EXPECT_EQ(observer_.size(), QSize(400, 100));
    EXPECT_EQ(observer_.minimumSize(), QSize(400, 100));
    EXPECT_EQ(observer_.maximumSize(), QSize(400, 100));
    EXPECT_EQ(observer_.baseSize(), QSize(400, 100));
    EXPECT_EQ(observer_.windowTitle(), "[Administrator]Attention!");
    EXPECT_EQ(observer_.windowFlags() & Qt::WindowType_Mask, Qt::SplashScreen);
    EXPECT_NEAR(observer_.windowOpacity(), 0.7, 1.0 / 255);  // kept in 8 bits
    // An icon made from a missing file is not null: ask it for a picture.
    EXPECT_FALSE(observer_.windowIcon().pixmap(16, 16).isNull()) << "the icon is compiled in";
    EXPECT_STREQ(observer_.metaObject()->className(), "Observer");

    ASSERT_NE(observer_.label, nullptr);
    EXPECT_EQ(observer_.label->objectName(), "label");
    EXPECT_EQ(observer_.label->text(), "Session is observed by Administrator\nUser Input Allowed");
    EXPECT_EQ(observer_.label->font().pointSize(), 11);
    EXPECT_EQ(observer_.label->font().weight(), 75);
    EXPECT_EQ(observer_.label->alignment(), Qt::AlignLeft | Qt::AlignTop);
    EXPECT_EQ(observer_.label->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    EXPECT_EQ(observer_.label->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
    ASSERT_NE(observer_.horizontalLayout, nullptr);
    EXPECT_EQ(observer_.horizontalLayout->spacing(), 6);
    EXPECT_EQ(observer_.horizontalLayout->contentsMargins(), QMargins(11, 11, 11, 11));
}

TEST_F(ObserverForm, OnlyTheLeftButtonDragsTheNotice) {
    observer_.move(100, 200);
    const QPoint start = observer_.frameGeometry().topLeft();
    const QPoint grip = start + QPoint(10, 10);

    Send(QEvent::MouseButtonPress, grip, Qt::RightButton, Qt::RightButton);
    // A move event names no button of its own; only the held set tells which one is down.
    Send(QEvent::MouseMove, grip + QPoint(50, 20), Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(observer_.frameGeometry().topLeft(), start);

    Send(QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
    Send(QEvent::MouseMove, grip + QPoint(50, 20), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(observer_.frameGeometry().topLeft(), start + QPoint(50, 20));

    // Moving without a held button after release moves nothing.
    Send(QEvent::MouseButtonRelease, grip + QPoint(50, 20), Qt::LeftButton, Qt::NoButton);
    Send(QEvent::MouseMove, grip + QPoint(90, 90), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(observer_.frameGeometry().topLeft(), start + QPoint(50, 20));
}

TEST(ObserverPlacement, CentresInTheAreasSizeWithoutItsOrigin) {
    struct Case {
        QRect available;
        QPoint expected;
    } cases[] = {
        {QRect(0, 30, 1920, 1050), QPoint(760, 475)},
        {QRect(0, 0, 1920, 1080), QPoint(760, 490)},
        {QRect(0, 0, 401, 101), QPoint(0, 0)},
        {QRect(0, 0, 300, 50), QPoint(-50, -25)},  // smaller than the notice: truncates toward zero
    };
    // The first case gives (1920 - 400) / 2 = 760 and (1050 - 100) / 2 = 475; adding the area's
    // top of 30 would give 505.
    for (const Case& c : cases) EXPECT_EQ(observer_position(c.available), c.expected) << c.available.width();
}

}  // namespace

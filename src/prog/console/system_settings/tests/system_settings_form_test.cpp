// The system settings form on a bare widget: size, tabs, limits, focus
// order; and the page's first two tabs grabbed to PNGs.
#include "console/system_settings/system_settings_form.h"
#include "console/system_settings/system_settings_view.h"
#include "console_test_app.h"
#include "system_settings_standins.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The texts of the labels and group boxes on screen in `root`.
QStringList VisibleTexts(const QWidget& root) {
    // isVisible() is false for a widget with a hidden ancestor, so texts on tabs in the background
    // are left out. The root has to be shown first, or the list is empty.
    QStringList texts;
    for (const QLabel* label : root.findChildren<QLabel*>())
        if (label->isVisible()) texts << label->text();
    for (const QGroupBox* group : root.findChildren<QGroupBox*>())
        if (group->isVisible()) texts << group->title();
    return texts;
}

// The fixture sets the form up on a plain QWidget without the page class or its services, so these
// tests see what the form itself defines and not what loading would add.
class SystemSettingsFormTest : public ::testing::Test {
protected:
    void SetUp() override { ui.setupUi(&page); }
    // Members are initialised in declaration order, and creating a QWidget without an application
    // object aborts. This line must stay above `page`; SetUp() would be too late.
    QApplication& app = ConsoleTestApp();  // before the widget
    Ui::SystemSettingsForm ui;
    QWidget page;
};

TEST_F(SystemSettingsFormTest, FrameAndTabs) {
    EXPECT_EQ(page.objectName(), "SystemSettingsForm");
    EXPECT_EQ(page.size(), QSize(985, 693));
    ASSERT_EQ(ui.tabSettings->count(), 3);
    EXPECT_EQ(ui.tabSettings->currentIndex(), 0);
    const QStringList titles{"Common", "P-Series/Z-Series", "Performance Profiles"};
    for (int index = 0; index < 3; ++index) EXPECT_EQ(ui.tabSettings->tabText(index), titles[index]);
    EXPECT_EQ(ui.comboBoxSendMessagePolicy->count(), 3);
    EXPECT_EQ(ui.comboBoxSendMessagePolicy->itemText(2), "Full (Broadcast)");
    EXPECT_EQ(ui.labelEnableRemoteConsole->text(), "Enable  remote console on this server:");
    EXPECT_EQ(ui.lineEditUserPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(ui.lineEditRemoteConsolePassword->echoMode(), QLineEdit::Password);
    // These boxes have no text of their own, so a caption added to one of them would be noticed
    // here.
    for (const char* name : {"checkBoxStartConsoleFromTray", "checkBoxUsbSupport", "checkBoxEnableRemoteConsole"})
        EXPECT_TRUE(page.findChild<QCheckBox*>(name)->text().isEmpty()) << name;
}

TEST_F(SystemSettingsFormTest, FieldsRefuseValuesBeyondTheirLimits) {
    struct SpinLimit {
        QSpinBox* spin;
        int maximum;
    };
    for (const SpinLimit& limit :
         {SpinLimit{ui.spinBoxDisconnectSessionCleanupTimeout, 71582}, SpinLimit{ui.spinBoxDelayUntilShutdown, 900}}) {
        // One step past each end is enough: setValue clamps, so 71583 becomes 71582 and -1 becomes
        // 0. A changed limit in the form shows up at once.
        limit.spin->setValue(limit.maximum + 1);
        EXPECT_EQ(limit.spin->value(), limit.maximum);
        limit.spin->setValue(-1);
        EXPECT_EQ(limit.spin->value(), 0);
    }
    // The slider is tried on both sides because its lower limit is 5 rather than 0: 96 falls back
    // to 95 and 4 rises to 5.
    ui.sliderJpgCompression->setValue(96);
    EXPECT_EQ(ui.sliderJpgCompression->value(), 95);
    ui.sliderJpgCompression->setValue(4);
    EXPECT_EQ(ui.sliderJpgCompression->value(), 5);

    struct EditLimit {
        QLineEdit* edit;
        int maximum;
    };
    for (const EditLimit& limit : {EditLimit{ui.lineEditUserName, 20}, EditLimit{ui.lineEditUserPassword, 127},
                                   EditLimit{ui.lineEditRemoteConsolePassword, 16}}) {
        // Typing takes the same path as a user's input. Three characters more than fit are sent,
        // so 23 go to the user name and 20 remain.
        QTest::keyClicks(limit.edit, QString(limit.maximum + 3, 'x'));
        EXPECT_EQ(limit.edit->text().size(), limit.maximum) << limit.edit->objectName().toStdString();
    }
}

// Fields are told apart from containers and Qt's inner widgets by the prefix of their object name.
// A new kind of field needs its prefix here, or the focus test will step over it unnoticed.
bool IsFormField(const QWidget* widget) {
    const QString name = widget->objectName();
    for (const char* prefix : {"checkBox", "lineEdit", "spinBox", "comboBox", "slider", "pushButton"})
        if (name.startsWith(prefix)) return true;
    return name == "tabSettings";
}

TEST_F(SystemSettingsFormTest, FocusFollowsTheFormOrder) {
    // On the bare form Apply follows the remote password directly. The full page puts the widgets
    // of the profiles tab between these two, which the tab's own tests check.
    const char* const order[] = {"checkBoxMainStationAutoLogon",
                                 "lineEditUserName",
                                 "lineEditUserPassword",
                                 "spinBoxDisconnectSessionCleanupTimeout",
                                 "comboBoxSendMessagePolicy",
                                 "checkBoxStartConsoleFromTray",
                                 "checkBoxDisplayDesktopWallpapers",
                                 "checkBoxDisplayLastUserName",
                                 "checkBoxAskUserPermissionToViewSession",
                                 "spinBoxDelayUntilShutdown",
                                 "checkBoxVideoStreamingSupport",
                                 "checkBoxAccelerateFlash",
                                 "sliderJpgCompression",
                                 "checkBoxAdaptiveCompression",
                                 "checkBoxUsbSupport",
                                 "checkBoxAccessToAttachedUsbDevices",
                                 "checkBoxEnableRemoteConsole",
                                 "lineEditRemoteConsolePassword",
                                 "pushButtonApply",
                                 "tabSettings"};
    for (size_t index = 1; index < std::size(order); ++index) {
        QWidget* from = page.findChild<QWidget*>(order[index - 1]);
        ASSERT_NE(from, nullptr) << order[index - 1];
        // Skip the inner widgets and containers Qt keeps between two.
        QWidget* next = from->nextInFocusChain();
        while (next && next->objectName() != order[index] && !IsFormField(next)) next = next->nextInFocusChain();
        // The walk ends at the expected widget or at the first other form field, so a field out of
        // place is reported by name below.
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->objectName().toStdString(), order[index]) << "after " << order[index - 1];
    }
}

TEST(SystemSettingsPngTest, FirstTwoTabsAreDrawnWithTheirTexts) {
    ConsoleTestApp();
    StationApiStandin station;
    SystemApiStandin system;
    station.values = {{{2, 6}, 600}, {{3, 1}, 1}, {{3, 3}, 70}, {{2, 9}, 1}};
    SystemSettingsView page(nullptr, SystemSettingsServices{&system, &station, true, true, true});
    // The page fills its widgets on this event, so it is sent before showing and grabbing.
    // sendEvent handles it at once.
    QEvent shown(static_cast<QEvent::Type>(1110));
    QCoreApplication::sendEvent(&page, &shown);
    // Without this the labels would not count as visible, and the text check below would find
    // nothing on either tab.
    page.show();

    const struct {
        int tab;
        const char* file;
        const char* key_text;
    } shots[] = {
        {0, "system-settings-common", "Computer name:"},
        {1, "system-settings-series", "Video Streaming Support"},
    };
    for (const auto& shot : shots) {
        SCOPED_TRACE(shot.file);
        // The tab is switched before the grab so that its labels become visible and those of the
        // previous tab drop out. The key text thus belongs to the tab being drawn.
        page.Form().tabSettings->setCurrentIndex(shot.tab);
        const QImage image = GrabToPng(page, shot.file);
        EXPECT_EQ(image.size(), QSize(985, 693));
        // A blank or barely painted image would have one or two colours, so a third shows that
        // something was drawn.
        EXPECT_GT(ColourCount(image, image.rect()), 2);
        EXPECT_TRUE(VisibleTexts(page).contains(shot.key_text));
    }
}

}  // namespace

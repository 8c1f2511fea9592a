// One picture of each page of the P610 settings form, grabbed headless into
// the test's working folder for a reviewer. Lists the dialog would fill get a
// few sample rows so the pictures show them in use.
#include "clientlib/qt/device_record.h"
#include "console/settings/p610_settings_form.h"
#include "console/settings/server_group_editor.h"
#include "console_test_app.h"
#include "visible_texts.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

struct ReleaseRecord {
    void operator()(KeldDev* record) const { record->Release(); }
};

TEST(P610FormPngTest, EachPageGrabsAtTheFixedSizeWithItsTexts) {
    ConsoleTestApp();
    QDialog dialog;
    // The form was laid out for a desktop's usual 9-point font; the
    // offscreen platform's own default is 12 points.
    QFont font = dialog.font();
    font.setPointSize(9);
    dialog.setFont(font);
    Ui_P610Settings ui;
    ui.setupUi(&dialog);

    ui.labelDeviceIDValue->setText("300");
    ui.labelFirmwareVersionValue->setText("1.3.12");
    ui.listWidgetResolution->addItems({"1024 x 768 x 16 bit color", "1280 x 1024 x 16 bit color"});
    ui.comboBoxVerticalRefreshRate->addItem("60Hz");
    ui.comboBoxSleepIfIdle->addItem("10 minutes");
    std::unique_ptr<KeldDev, ReleaseRecord> record(new KeldDev());
    KeldSrvGroup office("Office");
    office.serverNames = QStringList{"ts1", "10.0.0.7"};
    record->SetServerGroups({office});
    record->SetServerNames({"ts1", "ts2"});
    ServerGroupEditor editor(&dialog, ServerGroupWidgetsOf(ui), {});
    editor.Load(record.get(), true);
    dialog.show();

    const std::pair<const char*, QStringList> pages[] = {
        {"p610_settings_information", {"Device name:", "Device Information", "Schema ID:"}},
        {"p610_settings_connections", {"Autoconnect to:", "Manual connection options", "Connection broker"}},
        {"p610_settings_server_groups", {"Refresh server list", "Add group...", ">>"}},
        {"p610_settings_login", {"Autologin settings", "Kiosk mode (no desktop)", "Browse..."}},
        {"p610_settings_network", {"Network configuration", "Preffered DNS server:", "Static IP address"}},
        {"p610_settings_broker", {"Broker:", "Port number:", "Use secure connection (SSL)"}},
        {"p610_settings_password", {"No password for Setup", "New password", "Retype password:"}},
        {"p610_settings_update", {"Automatic update", "FTP server credentials", "URL:"}},
    };
    for (int index = 0; index < ui.tabWidget->count(); ++index) {
        const auto& [file, key_texts] = pages[index];
        SCOPED_TRACE(file);
        ui.tabWidget->setCurrentIndex(index);
        const QImage image = GrabToPng(dialog, file);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(555, 395));
        EXPECT_GT(ColourCount(image, image.rect()), 4);
        const QStringList visible = VisibleTexts(dialog);
        for (const QString& text : key_texts) EXPECT_TRUE(visible.contains(text)) << text.toStdString();
        // Only the current page shows.
        const QString other_page_text = index == 0 ? "Autoconnect to:" : "Device Information";
        EXPECT_FALSE(visible.contains(other_page_text));
    }
}

}  // namespace

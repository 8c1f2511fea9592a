// The version page against the real hvltsd in a sandbox whose boot folder
// holds P610 images: the daemon's texts, the console's version, the newest
// firmware (also kept by the main window) and a picture of the page.
#include "console/info/info_view_version.h"
#include "console/shell/hv_console.h"
#include "console_itest_host.h"
#include "console_sandbox.h"
#include "console_test_app.h"
#include "info_view_rows.h"

#include <gtest/gtest.h>

#include <QTableWidget>
#include <QTreeWidget>

#include <filesystem>

using namespace console_test;
using namespace info_rows;

namespace {

TEST(VersionPageOnDaemon, ShowsTheDaemonsTextsAndTheNewestFirmware) {
    ConsoleHost host;
    for (const char* name : {"p610_FW_ver_2_1_15.tar.gz", "p610_FW_ver_2_10_3.tar.gz", "p610_FW_ver_beta.tar.gz"})
        ASSERT_TRUE(host.box.WriteFile(std::string("/usr/share/halvermoot/boot/") + name, "image"));
    ASSERT_TRUE(host.StartDaemon());
    // The child runs from the sandbox's root: the picture goes to the build folder.
    const QString picture_path =
        QString::fromStdString(std::filesystem::current_path().string()) + "/info-version-page";
    const int status = RunWindow(
        host.box,
        [&] {
            hvtest::require_private_network();
            ScriptedPrompt prompt;
            HvConsole console;
            ASSERT_TRUE(console.Init());
            ASSERT_TRUE(console.pSeries);
            InfoViewVersion& page = *console.versionPage;
            EXPECT_EQ(Labels(page),
                      (QStringList{"Product Name:", "Build Date:", "Version:", "Copyright:", "Home Page:",
                                   "Technical Support:", "HV-Console Version:", "Available P610 Firmware:"}));
            EXPECT_EQ(ValueOf(page, "Product Name:"), "Korrel P-series");
            EXPECT_EQ(ValueOf(page, "Build Date:"), "2012/12/07");
            EXPECT_EQ(ValueOf(page, "Version:"), "P-3.2.2.8");
            EXPECT_EQ(ValueOf(page, "HV-Console Version:"), "0.4.5");
            EXPECT_EQ(ValueOf(page, "Available P610 Firmware:"), "2.10.3");
            EXPECT_EQ(console.newestP610Version, (DeviceVersion{2, 10, 3}));
            EXPECT_FALSE(console.newestZ610Version.IsKnown());

            // The page as the result pane shows it when its node is chosen.
            console.show();
            console.tree->setCurrentItem(console.productItem);
            QCoreApplication::processEvents();
            ASSERT_TRUE(page.isVisible());
            ASSERT_GT(page.width(), 520);
            ASSERT_GT(page.height(), 130 + page.Table()->height() + 10);
            const QImage picture = GrabToPng(page, picture_path);
            EXPECT_EQ(picture.size(), page.size());
            EXPECT_GT(ColourCount(picture, picture.rect()), 1);
            // The blue of the page beside the table, under the header band.
            EXPECT_EQ(picture.pixelColor(5, page.height() - 5), QColor(98, 144, 201));
            QStringList texts;
            for (const QTableWidget* table : page.findChildren<QTableWidget*>())
                for (int row = 0; row < table->rowCount(); ++row)
                    if (table->item(row, 0)) texts << table->item(row, 0)->text().trimmed();
            for (const char* label : {"Product Name:", "Version:", "HV-Console Version:", "Available P610 Firmware:"})
                EXPECT_TRUE(texts.contains(label)) << label;
        },
        {"DISPLAY="});
    EXPECT_EQ(status, 0);
}

}  // namespace

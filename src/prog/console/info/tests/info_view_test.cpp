// The information pages headless: the rows AddLinkRow builds, the table's
// place, the fill routines from stand-in records, the boot folder's newest
// firmware, and the session page's commands.
#include "console/commands/firmware_files.h"
#include "console/core/hv_custom_event.h"
#include "console/info/info_view_station.h"
#include "console/info/info_view_terminal.h"
#include "console/info/info_view_version.h"
#include "console/sessions/info_view_session.h"
#include "info_view_rows.h"
#include "records/station_records.h"
#include "session_details_sample.h"
#include "sessions_fixture.h"
#include "system_client.h"
#include "temp_dir.h"

#include <QTableWidget>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

using namespace info_rows;

// Puts each ASCII character into the low byte of a UTF-16LE unit: "Q750" goes to bytes 0, 2, 4 and
// 6. The high bytes and the closing zero are not written, so the field must be zeroed beforehand.
void WriteWide(std::uint8_t* field, const char* text) {
    for (std::size_t index = 0; text[index]; ++index) field[2 * index] = static_cast<std::uint8_t>(text[index]);
}

// The member fetches the application before a test body runs, since Qt widgets cannot be created
// without one.
class InfoPage : public ::testing::Test {
protected:
    QApplication& app = ConsoleTestApp();
};

TEST_F(InfoPage, EachLineIsARowWithTheLabelOnTheFirst) {
    InfoViewVersion page;
    // Four lines, one of them empty, to show that an empty line keeps its row and that the label
    // is not repeated.
    page.AddLinkRow("Address:", "first\nsecond\n\nlast");
    page.AddLinkRow("Next:", "one");
    EXPECT_EQ(Rows(page),
              (std::vector<Row>{{" Address:", "first"}, {"", "second"}, {"", ""}, {"", "last"}, {" Next:", "one"}}));

    const QTableWidget& table = *page.Table();
    // Five information rows and the two spacers.
    ASSERT_EQ(table.rowCount(), 7);
    for (int row = 0; row < table.rowCount(); ++row)
        for (int column = 0; column < 2; ++column) {
            const QTableWidgetItem* item = table.item(row, column);
            // Spacer cells are included: each needs a real item, or it would lack the white
            // background and the flags.
            ASSERT_NE(item, nullptr) << row << "," << column;
            EXPECT_EQ(item->flags(), Qt::ItemFlags(20));
            EXPECT_EQ(item->background().color(), QColor(Qt::white));
        }
    // The first row and the last row must still be the blank spacers after two calls that each
    // moved the bottom one.
    EXPECT_TRUE(table.item(0, 0)->text().isEmpty());
    EXPECT_TRUE(table.item(6, 1)->text().isEmpty());
    // 75 is the numeric value of QFont::Bold on Qt 5's weight scale.
    EXPECT_EQ(table.item(1, 1)->font().weight(), 75);
    EXPECT_EQ(table.rowHeight(3), 20);
    // No label here has been measured yet, as PlaceTable last ran in the constructor, so the
    // column has its starting width.
    EXPECT_EQ(table.columnWidth(0), 150);

    page.ClearRows();
    EXPECT_TRUE(Rows(page).empty());
    // The spacers survive the clearing, and new rows can go between them again.
    EXPECT_EQ(table.rowCount(), 2);
}

TEST_F(InfoPage, LinkTextFromTheDaemonStaysTextAndOpensAsGiven) {
    InfoViewVersion page;
    std::vector<QString> opened;
    // Collects the address instead of opening a browser.
    page.openUrl = [&](const QString& url) {
        opened.push_back(url);
        return true;
    };
    // The quote would end the href attribute and the tags would be read as markup if the text were
    // put in without escaping.
    const QString hostile = "http://x/\"><img src=y onerror=z><b>bold</b>";
    page.AddLinkRow("Home Page:", hostile, true);
    // Row 1 is the first information row, below the top spacer; a link sits in the cell as a
    // widget.
    auto* link = qobject_cast<QLabel*>(page.Table()->cellWidget(1, 1));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->font().weight(), 75);

    // As the label renders it: one anchor, its text and target the daemon's text.
    QTextDocument document;
    document.setHtml(link->text());
    // Parsing the markup back must give the exact text, which proves that escaping changed nothing
    // the user sees.
    EXPECT_EQ(document.toPlainText(), hostile);
    QStringList targets;
    // Gathers one target for each run of equally formatted text. Had any part been taken as
    // markup, the text would break into several runs, and the comparison with a single target
    // would fail.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment)
            targets << fragment.fragment().charFormat().anchorHref();
    EXPECT_EQ(targets, QStringList{hostile});
    EXPECT_FALSE(link->text().contains("<img"));

    // Sending the label's signal by hand stands for a click and checks the connection made in
    // AddLinkRow.
    emit link->linkActivated(hostile);
    EXPECT_EQ(opened, std::vector<QString>{hostile});
}

TEST_F(InfoPage, TableIsCentredBelowTheBandAndScrollsPastSixteenRows) {
    InfoViewStation page;
    page.resize(800, 600);
    page.AddLinkRow("A:", "1\n2\n3");
    page.PlaceTable();
    // Three lines and two spacers make 5 rows; the left edge is (800 - 500) / 2 = 150.
    EXPECT_EQ(page.Table()->geometry(), QRect(150, 130, 500, 5 * 20 + 4));

    // Twenty times "x" and a line break split into 21 lines, the last one empty. With the 5 rows
    // before, that is 26, well past the limit of 16.
    page.AddLinkRow("B:", QString("x\n").repeated(20));
    page.PlaceTable();
    EXPECT_EQ(page.Table()->height(), 16 * 20 + 4);

    page.show();  // a hidden page gets its resize only when shown
    page.resize(1000, 600);
    // The left edge moves to (1000 - 500) / 2 = 250 without another PlaceTable call, so it is the
    // resize handler that does it.
    EXPECT_EQ(page.Table()->geometry(), QRect(250, 130, 500, 16 * 20 + 4));
}

// A system client whose daemon answers are scripted, with or without the
// terminating zero unit the daemon sends.
class ScriptedSystemClient : public HvSystemClient {
public:
    // A success code stands for a valid service, matching the comparison with zero in
    // FillVersionInfo.
    ApiResult IsValid() override { return valid ? kApiOk : kApiFailed; }
    ApiResult GetKRProductName(WideBuffer* name) override {
        Put(*name, "Korrel P-series");
        return kApiOk;
    }
    // Each text differs from the others, so a mix-up in the order of the buffers would show in the
    // wrong row.
    ApiResult GetKorrelAboutDetails(WideBuffer* date, WideBuffer* version, WideBuffer* home, WideBuffer* support,
                                    WideBuffer* copyright) override {
        Put(*date, "2012/12/07");
        Put(*version, "3.2.2.8");
        Put(*home, "https://home.example/");
        Put(*support, "https://support.example/");
        Put(*copyright, "(C) Halvermoot");
        return kApiOk;
    }
    // "text", a zero unit, then units a reader must not show.
    static void Put(WideBuffer& buffer, const char* text) {
        std::vector<std::uint16_t> units(text, text + std::strlen(text));
        units.push_back(0);
        for (char c : std::string("junk")) units.push_back(static_cast<std::uint16_t>(c));
        buffer.Assign(units.data(), static_cast<std::uint32_t>(units.size()));
    }

    // Set to false to act as a missing service; the other calls would still answer, so the page
    // must not take their texts.
    bool valid = true;
};

TEST_F(InfoPage, VersionPageShowsTheDaemonsTextsWithTheFamilyPrefix) {
    ScriptedSystemClient client;
    InfoViewVersion page;
    EXPECT_EQ(page.Title(), "Korrel Information");
    // The P610 version is known and the Z610 version is left at its default, so just one firmware
    // row may appear.
    const AvailableFirmware firmware{{2, 10, 3}, {}};
    // Both the P and the Q family are present, and P has to win.
    page.FillVersionInfo(client, FamilyPrefix(true, true, false), &firmware);
    EXPECT_EQ(Labels(page), (QStringList{"Product Name:", "Build Date:", "Version:", "Copyright:", "Home Page:",
                                         "Technical Support:", "HV-Console Version:", "Available P610 Firmware:"}));
    EXPECT_EQ(ValueOf(page, "Product Name:"), "Korrel P-series");
    EXPECT_EQ(ValueOf(page, "Build Date:"), "2012/12/07");
    EXPECT_EQ(ValueOf(page, "Version:"), "P-3.2.2.8");
    EXPECT_EQ(ValueOf(page, "HV-Console Version:"), "0.4.5");
    // The middle part must stay 10, not be shortened or padded.
    EXPECT_EQ(ValueOf(page, "Available P610 Firmware:"), "2.10.3");
    EXPECT_TRUE(ValueOf(page, "Home Page:").contains("https://home.example/"));

    // Filled again, it shows one set of rows.
    page.FillVersionInfo(client, FamilyPrefix(false, false, true), nullptr);
    EXPECT_EQ(ValueOf(page, "Version:"), "W-3.2.2.8");
    // Seven rows without firmware. Had the first fill's eight rows been kept, there would be 15.
    EXPECT_EQ(Labels(page).size(), 7);
}

TEST_F(InfoPage, VersionPageWithoutTheDaemonShowsNotAvailable) {
    ScriptedSystemClient client;
    client.valid = false;
    InfoViewVersion page;
    page.FillVersionInfo(client, FamilyPrefix(false, true, false), nullptr);
    EXPECT_EQ(ValueOf(page, "Product Name:"), "N/A");
    EXPECT_EQ(ValueOf(page, "Build Date:"), "N/A");
    // The prefix is put before the fallback text too.
    EXPECT_EQ(ValueOf(page, "Version:"), "Q-N/A");
    // These two texts come from the built-in string table, so they are there even without the
    // daemon.
    EXPECT_FALSE(ValueOf(page, "Copyright:").isEmpty());
    EXPECT_TRUE(ValueOf(page, "Technical Support:").contains("https://"));
}

// The folder holds readable names, an unreadable one, one with the wrong suffix and a directory,
// so each reason to pass over an entry has its case.
TEST(FirmwareFiles, NewestReadableVersionOfThePatternWins) {
    TempDir boot;
    // 2_10_3 must beat 2_1_15, which holds when the parts are compared as numbers; compared as
    // text, 2_1_15 would come last and win. The 9_9_9 name has the Z610 suffix and so does not
    // count for the P610.
    for (const char* name : {"p610_FW_ver_2_1_15.tar.gz", "p610_FW_ver_2_10_3.tar.gz", "p610_FW_ver_beta.tar.gz",
                             "p610_FW_ver_9_9_9.tar", "Z610_FW_ver_1_2_3.tar", "Z610_FW_ver_1_2_30_rc.tar"})
        write_text(boot.File(name), "image");
    // Its version is the highest of all, so the result would be 99.0.0 if directories were
    // accepted.
    std::filesystem::create_directory(boot.File("p610_FW_ver_99_0_0.tar.gz"));  // not a file

    EXPECT_EQ(FindFirmwareFiles(QString::fromStdString(boot.Path()), kP610FirmwarePattern, kP610FirmwareSuffix),
              (DeviceVersion{2, 10, 3}));
    // The number 30 is higher than 3 and is read although "_rc" follows it.
    EXPECT_EQ(FindFirmwareFiles(QString::fromStdString(boot.Path()), kZ610FirmwarePattern, kZ610FirmwareSuffix),
              (DeviceVersion{1, 2, 30}));
    TempDir empty;
    // With no file to choose from, the version is unknown, which is what makes FillVersionInfo
    // leave out the row.
    EXPECT_FALSE(
        FindFirmwareFiles(QString::fromStdString(empty.Path()), kP610FirmwarePattern, kP610FirmwareSuffix).IsKnown());
}

TEST(FirmwareFiles, NamesThatDoNotReadAsThreeNumbersAreIgnored) {
    struct Case {
        const char* name;
        bool read;
        DeviceVersion version;
    };
    // Spaces around the numbers and a further part after another underscore are accepted. Refused
    // are missing or empty parts, a minus sign, a letter directly after a digit and a number too
    // large for 32 bits.
    const Case cases[] = {
        {"p610_FW_ver_2_1_15.tar.gz", true, {2, 1, 15}},
        {"p610_FW_ver_ 3_0_1 .tar.gz", true, {3, 0, 1}},
        {"p610_FW_ver_3_0_1_extra.tar.gz", true, {3, 0, 1}},
        {"p610_FW_ver_beta.tar.gz", false, {}},
        {"p610_FW_ver__1_2.tar.gz", false, {}},
        {"p610_FW_ver_1__2.tar.gz", false, {}},
        {"p610_FW_ver_1_2.tar.gz", false, {}},
        {"p610_FW_ver_1_2_.tar.gz", false, {}},
        {"p610_FW_ver_1_-2_3.tar.gz", false, {}},
        {"p610_FW_ver_1_2_3x.tar.gz", false, {}},
        {"p610_FW_ver_99999999999_2_3.tar.gz", false, {}},
        {"p610.tar.gz", false, {}},
    };
    for (const Case& c : cases) {
        // A fresh version for each name, so a value left from the case before cannot hide a failed
        // read.
        DeviceVersion version;
        EXPECT_EQ(ReadFirmwareVersion(c.name, kP610FirmwareSuffix, &version), c.read) << c.name;
        // Also checked for refused names: the output must then still equal a default version, with
        // no half-read numbers in it.
        EXPECT_EQ(version, c.version) << c.name;
    }
}

TEST_F(InfoPage, TerminalPageReadsTheRecordsFields) {
    // Zeroed so that WriteWide's texts end properly and the connection time counts as not set.
    TerminalInformationRecord record{};
    record.card_number = 3;
    record.serial_number = 123456;
    WriteWide(record.model_text, "Q750");
    WriteWide(record.version_text, "4.1");
    record.station_count = 8;
    struct Case {
        std::uint32_t status;
        const char* status_text;
    };
    // Covers each named status and 3, the first number without a name.
    for (const Case& c : {Case{0, "Initialization"}, Case{1, "Blocked"}, Case{2, "Working"}, Case{3, "Undefined"}}) {
        record.status = c.status;
        // A new page for each status, because FillCardInfo appends to what is there.
        InfoViewTerminal page;
        page.FillCardInfo(record);
        EXPECT_EQ(page.Title(), "Terminal Information");
        EXPECT_EQ(Rows(page), (std::vector<Row>{{" Device Name:", "Q750"},
                                                {" Serial Number:", "123456"},
                                                {" Device Version:", "4.1"},
                                                {" Device Status:", c.status_text},
                                                {" Connection Status:", "Not connected"},
                                                {" Number of Channels:", "8"},
                                                {" Device Family:", "Q-Series"},
                                                {" Device ID:", "3"}}));
    }
    // Only the high half is set, so the row must show a time although the low half is zero.
    record.time_high = 30000000;  // in 2006
    InfoViewTerminal page;
    page.FillCardInfo(record);
    EXPECT_NE(ValueOf(page, "Connection Status:"), "Not connected");
    EXPECT_FALSE(ValueOf(page, "Connection Status:").isEmpty());
}

// Builds a record with the start time split the way FillStationInfo reads it: the low half first,
// then the high half 4 bytes on.
StationInformationRecord StationRecord(std::uint32_t state, FileTime start) {
    StationInformationRecord record{};
    record.record_size = kStationInformationSize;
    record.station_id = 0x21;
    record.state = state;
    record.low_part = 1;
    WriteWide(record.user_name, "alice");
    std::memcpy(record.zero_100, &start.low, 4);
    std::memcpy(record.zero_100 + 4, &start.high, 4);
    // The page shows this field, not station_id; 0x21 appears there as 33.
    record.station_id_again = 0x21;
    return record;
}

TEST_F(InfoPage, StationPageStatesAndStartTime) {
    struct Case {
        std::uint32_t state;
        const char* text;
    };
    // Besides the five named states, 0 and 7 try the numbers below and above them.
    for (const Case& c : {Case{1, "Initialization"}, Case{2, "Initialized"}, Case{3, "Ready"}, Case{4, "Connecting"},
                          Case{5, "Connected"}, Case{0, "Undefined"}, Case{7, "Undefined"}}) {
        InfoViewStation page;
        // An empty start time, so the expected rows have no start time among them.
        page.FillStationInfo(StationRecord(c.state, {}));
        EXPECT_EQ(Rows(page), (std::vector<Row>{{" Station Status:", c.text},
                                                {" Default User Name:", "alice"},
                                                {" Channel Number:", "1"},
                                                {" Station ID:", "33"}}));
    }
    // One half is zero in each of the two times, so a test of just one half would lose the row in
    // one case.
    for (const FileTime start : {FileTime{1, 0}, FileTime{0, 30000000}}) {
        InfoViewStation page;
        page.FillStationInfo(StationRecord(3, start));
        EXPECT_EQ(Labels(page), (QStringList{"Station Status:", "Default User Name:", "Station Start Time:",
                                             "Channel Number:", "Station ID:"}));
    }
}

// Answers GetStationInformation with a set record, or fails.
class StationInfoClient : public HvStationClient {
public:
    // The record is copied even when the result is a failure. A page that changed after a failed
    // call would therefore be noticed.
    ApiResult GetStationInformation(uint32_t* station, uint8_t* info) override {
        asked.push_back(*station);
        std::memcpy(info, &record, sizeof record);
        return result;
    }
    StationInformationRecord record{};
    ApiResult result = kApiOk;
    // Keeps the ids in the order they were asked for, failed calls included.
    std::vector<std::uint32_t> asked;
};

TEST_F(InfoPage, StationRefreshRefillsOnlyOnAnAnswer) {
    StationInfoClient client;
    client.record = StationRecord(5, {});
    InfoViewStation page;
    page.RefreshStationInfo(0x21, client);
    EXPECT_EQ(ValueOf(page, "Station Status:"), "Connected");

    // Only a negative result is a failure.
    client.record = StationRecord(2, {});
    // The second code has its top bit set, which makes it negative once cast to the signed result
    // type.
    for (const ApiResult failure : {kApiFailed, static_cast<ApiResult>(0x80000103)}) {
        client.result = failure;
        page.RefreshStationInfo(0x21, client);
        // The client now holds state 2, so "Connected" shows that the earlier rows were left
        // alone.
        EXPECT_EQ(ValueOf(page, "Station Status:"), "Connected") << failure;
    }

    // A positive result is no failure, and the page must take the new record.
    client.result = 1;
    page.RefreshStationInfo(0x22, client);
    EXPECT_EQ(ValueOf(page, "Station Status:"), "Initialized");
    // Four rows, not eight: the refresh cleared the old ones before filling.
    EXPECT_EQ(Labels(page).size(), 4);
    // Every refresh asks the daemon once, the failed ones too, and passes on the id it was given.
    EXPECT_EQ(client.asked, (std::vector<std::uint32_t>{0x21, 0x21, 0x21, 0x22}));
}

TEST_F(InfoPage, SessionPageRowsByKind) {
    InfoViewSession page;
    EXPECT_EQ(page.Title(), "Session Information");
    // Refreshing before a session is set must leave the page empty and not touch a missing
    // session.
    page.Refresh();
    EXPECT_TRUE(Rows(page).empty());

    SessionDetails* details = NewSampleSessionDetails(SessionKind::kNetwork);
    page.SetSession(details, nullptr, nullptr);
    // The test gives up its reference but goes on using details, so it depends on the page holding
    // one of its own.
    details->Release();
    page.Refresh();
    // The sample has no device name yet, and the row for it is missing, not empty.
    EXPECT_EQ(Rows(page), (std::vector<Row>{{" Session:", "Session 4"},
                                            {" Device Model:", "P610"},
                                            {" User Name:", "alice"},
                                            {" Session Start Time:", "17-12-2026 10:00 "},
                                            {" Serial Number:", "1234"},
                                            {" Firmware Version:", "2.10"},
                                            {" Client IP address:", "10.99.0.2"}}));
    // The page reads the shared details anew at each refresh, so a change made through this
    // pointer shows up.
    details->device_name = "Front desk";
    page.Refresh();
    EXPECT_EQ(ValueOf(page, "Device Name:"), "Front desk");

    // Both kinds must give the same rows: status and station id appear, while model, firmware and
    // address are gone.
    for (const SessionKind kind : {SessionKind::kPciStation, SessionKind::kUsbBox}) {
        details->kind = static_cast<std::uint32_t>(kind);
        page.Refresh();
        EXPECT_EQ(Rows(page), (std::vector<Row>{{" User Name:", "alice"},
                                                {" Session Status:", "Started"},
                                                {" Session Start Time:", "17-12-2026 10:00 "},
                                                {" Serial Number:", "1234"},
                                                {" Station ID:", "33"}}));
    }
    details->device_serial_number = 10000000;
    details->serial_number_text = "10000000";
    page.Refresh();
    // ValueOf answers "<no row>" when the label is missing, so the serial number row must be left
    // out for this value.
    EXPECT_EQ(ValueOf(page, "Serial Number:"), "<no row>");
}

using SessionPageCommands = hvtest::SessionsFixture;

TEST_F(SessionPageCommands, CommandsGoToTheSessionsPageForThisSessionOnly) {
    // Session ids 1 and 2 differ from station ids 0x21 and 0x22, which makes it visible which of
    // them a command passes on.
    client.sessions = {hvtest::MakeSession(1, 0x21, TERMINAL_KIND_PCI_CARD, 200, "alice"),
                       hvtest::MakeSession(2, 0x22, TERMINAL_KIND_NETWORK, 200, "bob")};
    page->RefreshSessions();
    // The second child is bob's session; the first one must stay untouched throughout.
    ResultWidget* record = ResultView::RecordOf(sessions_node->child(1));
    ASSERT_NE(record, nullptr);
    auto* info = dynamic_cast<InfoViewSession*>(record->page);
    ASSERT_NE(info, nullptr);

    // Showing the page is what fills it, so the user name can be read only after this command.
    record->SendCommand(static_cast<int>(ConsoleCommand::kPageShown));
    EXPECT_EQ(ValueOf(*info, "User Name:"), "bob");
    record->SendCommand(static_cast<int>(ConsoleCommand::kStartSession));
    // The start request carries the station id 0x22, not the session id 2.
    EXPECT_EQ(client.started, std::vector<uint32_t>{0x22});

    // 1115 is no session command.
    record->SendCommand(115);
    // The list still has its single entry, so the number 115 started nothing.
    EXPECT_EQ(client.started, std::vector<uint32_t>{0x22});
    EXPECT_TRUE(client.closed.empty());

    ScriptedPrompt answers;  // stop and disconnect ask first
    // One answer for each question, used up in turn; without them the stop and disconnect commands
    // would wait for a user.
    answers.answers = {QMessageBox::Yes, QMessageBox::Yes};
    record->SendCommand(static_cast<int>(ConsoleCommand::kStopSession));
    EXPECT_EQ(client.closed, std::vector<uint32_t>{0x22});
    record->SendCommand(static_cast<int>(ConsoleCommand::kDisconnect));
    EXPECT_EQ(disconnected, std::vector<uint32_t>{0x22});
    // Two boxes for the two commands sent since the prompt was set up, so each asked exactly once.
    EXPECT_EQ(answers.boxes.size(), 2u);

    // A refresh shows the details the sessions page updated.
    client.sessions[1] = hvtest::MakeSession(2, 0x22, TERMINAL_KIND_NETWORK, 200, "carol");
    // Updates the details first; the refresh command then makes the page read them. The info
    // pointer is used again afterwards, so the session's page has to outlive this call.
    page->RefreshSessions();
    record->SendCommand(static_cast<int>(ConsoleCommand::kRefresh));
    EXPECT_EQ(ValueOf(*info, "User Name:"), "carol");
}

}  // namespace

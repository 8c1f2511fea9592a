// The firmware updater: the command payload, the boot-folder selector over
// a fixture folder, and the commands three simulated devices receive.
#include "console/commands/firmware_file_selector.h"
#include "console/commands/p_series_firmware_updater.h"
#include "sender_test_support.h"
#include "temp_dir.h"

#include <sys/stat.h>

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

namespace {

using namespace sender_test;

// Compared as whole strings with the boxes shown, so a change of wording in the dialogs must be
// repeated here.
const QString kMixedModels = "You selected more than one type of device. There is no firmware to fit all types.";
const QString kNoFittingFile = "There are no firmware update files for selected type of device.";

// The text of payload field `index` (up to its first zero) and whether the
// rest of the field is zero.
std::string FieldText(std::span<const std::uint8_t> payload, std::size_t index) {
    // Only the text is returned; the test below checks the zero rest of the field itself.
    return KeldReader(payload).seek(index * kKeldCommandFieldSize).text(kKeldCommandFieldSize);
}

// Builds the command from dialog texts and checks the number and all four payload fields: host,
// user, password and file. Command 7 asks for the latest firmware, 8 for a named file.
TEST(FirmwareCommandTest, FitsEachTextIntoItsField) {
    // Longer than the 63 characters a field can hold before its closing zero, so the cut is
    // exercised.
    const QString long_text(70, 'x');
    struct Case {
        const char* name;
        bool latest;
        QString host, user, password, file;
        int command;
        std::array<std::string, 4> fields;
    };
    // Only the password keeps its outer spaces, as they may belong to it. The Latin-1 letter in
    // the host becomes the single byte 0xF6, while a character outside Latin-1 becomes a question
    // mark.
    const Case cases[] = {
        {"latest ignores the fields", true, "srv", "u", "pw", "f.bin", 7, {"Latest", "", "", ""}},
        {"trimmed but the password",
         false,
         "  srv ",
         " admin ",
         "  pw ",
         " p610_FW.tar.gz ",
         8,
         {"srv", "admin", "  pw ", "p610_FW.tar.gz"}},
        {"empty fields stay zero", false, "", "", "", "", 8, {"", "", "", ""}},
        {"63 characters and a zero",
         false,
         long_text,
         "u",
         long_text,
         long_text,
         8,
         {std::string(63, 'x'), "u", std::string(63, 'x'), std::string(63, 'x')}},
        {"Latin-1 kept, others marked",
         false,
         QString::fromUtf8("h\u00f6st"),
         QString::fromUtf8("\u4e2d"),
         "p",
         "f",
         8,
         {"h\xf6st", "?", "p", "f"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FirmwareCommand built = BuildFirmwareCommand(c.latest, c.host, c.user, c.password, c.file);
        EXPECT_EQ(built.command, c.command);
        const auto payload = built.payload.Units();
        // Stops the test here on a wrong size, since the subspans below would reach past a shorter
        // payload.
        ASSERT_EQ(payload.size(), kKeldCommandPayloadSize);
        for (std::size_t index = 0; index < 4; ++index) {
            EXPECT_EQ(FieldText(payload, index), c.fields[index]) << "field " << index;
            const auto field = payload.subspan(index * kKeldCommandFieldSize, kKeldCommandFieldSize);
            // Starts right after the expected text: for "u" it covers the field from byte 1 on, so
            // leftover bytes anywhere behind the text fail.
            EXPECT_TRUE(std::all_of(field.begin() + static_cast<std::ptrdiff_t>(c.fields[index].size()), field.end(),
                                    [](std::uint8_t b) { return b == 0; }))
                << "field " << index << " is not zero after its text";
        }
    }
}

// A boot folder with images of both models, a text file, a hidden image
// and a folder named like an image.
class BootFolder {
public:
    BootFolder() {
        for (const char* name : {"p610_FW_ver_2.1.15.tar.gz", "P610_FW_ver_1.0.tar.gz", "Z610_FW_ver_1.3.2.tar.gz",
                                 "readme.txt", ".p610_FW_ver_9.tar.gz"})
            write_text(dir_.File(name), "image");
        // The name starts like an image, but the expected rows leave it out, as they do the hidden
        // file.
        mkdir(dir_.File("p610_FW_ver_dir").c_str(), 0755);
    }
    QString Path() const { return QString::fromStdString(dir_.Path()); }

private:
    TempDir dir_;
};

struct Row {
    QString name;
    bool enabled;
    // Lets whole row lists be compared with one EXPECT_EQ, in order.
    bool operator==(const Row&) const = default;
};

// Reads the list from top to bottom, so the result also pins the sort order.
std::vector<Row> RowsOf(const FirmwareFileSelector& selector) {
    std::vector<Row> rows;
    QTreeWidget* list = selector.FileList();
    for (int at = 0; at < list->topLevelItemCount(); ++at)
        rows.push_back({list->topLevelItem(at)->text(0), !list->topLevelItem(at)->isDisabled()});
    return rows;
}

// GoogleTest finds this by argument-dependent lookup and prints readable rows when a comparison
// fails.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name.toStdString() << (row.enabled ? "" : " (off)"); }

// Checks that files for other models stay listed but disabled, and that a warning appears when no
// row can be chosen.
TEST(FirmwareFileSelectorTest, OffersTheFilesThatFitTheModel) {
    ConsoleTestApp();
    BootFolder folder;
    // The order ignores case: by plain character codes "Z610" would come before "p610" and
    // "readme.txt", yet it is expected last.
    const std::vector<Row> all_off = {{"P610_FW_ver_1.0.tar.gz", false},
                                      {"p610_FW_ver_2.1.15.tar.gz", false},
                                      {"readme.txt", false},
                                      {"Z610_FW_ver_1.3.2.tar.gz", false}};
    struct Case {
        const char* name;
        int model;
        std::vector<Row> rows;
        QStringList warnings;
    };
    // Model 300 enables one file and 430 another. Model 210 lists everything disabled and warns,
    // while -1, the code for mixed models, lists nothing and gives its own warning.
    const Case cases[] = {
        {"P610",
         300,
         {{"P610_FW_ver_1.0.tar.gz", false},
          {"p610_FW_ver_2.1.15.tar.gz", true},
          {"readme.txt", false},
          {"Z610_FW_ver_1.3.2.tar.gz", false}},
         {}},
        {"Z610",
         430,
         {{"P610_FW_ver_1.0.tar.gz", false},
          {"p610_FW_ver_2.1.15.tar.gz", false},
          {"readme.txt", false},
          {"Z610_FW_ver_1.3.2.tar.gz", true}},
         {}},
        {"older model without a file", 210, all_off, {kNoFittingFile}},
        {"mixed models", -1, {}, {kMixedModels}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must exist before the selector, which can raise its warning while it is being
        // constructed.
        ScriptedPrompt prompt;
        FirmwareFileSelector selector(nullptr, c.model, folder.Path());
        EXPECT_EQ(RowsOf(selector), c.rows);
        EXPECT_EQ(prompt.WarningsOver(&selector), c.warnings);
    }
}

// An empty folder gets the same warning as a folder whose files all belong to other models.
TEST(FirmwareFileSelectorTest, WarnsForAFolderWithoutFiles) {
    ConsoleTestApp();
    TempDir empty;
    ScriptedPrompt prompt;
    FirmwareFileSelector selector(nullptr, 300, QString::fromStdString(empty.Path()));
    EXPECT_TRUE(RowsOf(selector).empty());
    // Guards the access to the first box below and shows that the warning comes once.
    ASSERT_EQ(prompt.boxes.size(), 1u);
    EXPECT_EQ(prompt.boxes[0].text, kNoFittingFile);
}

TEST(FirmwareFileSelectorTest, AcceptsOnlyWithASelectedRow) {
    ConsoleTestApp();
    BootFolder folder;
    ScriptedPrompt prompt;
    FirmwareFileSelector selector(nullptr, 300, folder.Path());
    selector.OnAccept();
    // Rejected is also the value a new QDialog starts with, so this shows that OnAccept left the
    // dialog unaccepted.
    EXPECT_EQ(selector.result(), QDialog::Rejected);
    EXPECT_TRUE(selector.ChosenFile().isEmpty());
    // Row 1 is the image enabled for model 300 in the sorted list; row 0 is disabled.
    selector.FileList()->topLevelItem(1)->setSelected(true);
    selector.OnAccept();
    EXPECT_EQ(selector.result(), QDialog::Accepted);
    EXPECT_EQ(selector.ChosenFile(), "p610_FW_ver_2.1.15.tar.gz");
}

class FirmwareUpdaterTest : public sender_test::SenderHost {};

// Runs the updater over three devices of one model and checks the datagrams in the order they were
// heard.
TEST_F(FirmwareUpdaterTest, SendsEachDeviceItsCommandAfterItsOwnHello) {
    devsim::SimulatorConfig config;
    config.devices = {Device(0), Device(1), Device(2)};
    devsim::DeviceSimulator simulator(config);
    std::vector<RecordPtr> records;
    QList<KeldDev*> devices;
    for (unsigned number = 0; number < 3; ++number) {
        // The records own the devices and the list holds bare pointers, so the records are
        // declared before the updater and outlive it.
        records.push_back(RecordOf(config.devices[number], number));
        devices.append(records.back().get());
    }
    ScriptedPrompt prompt;
    PSeriesFirmwareUpdater updater(nullptr, devices);
    // Devices of one model share a code; a mixture would give -1.
    EXPECT_EQ(updater.ModelCode(), 300);
    // Stale fields of the other choice do not matter.
    updater.ui.lineEditHostName->setText("ftp.example");
    updater.ui.lineEditFileName->setText("p610_FW_ver_2.1.15.tar.gz");
    // Clicks the real button, so its connection to the accept step is tested too. The click
    // returns after all three devices are done.
    updater.ui.buttonBox->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(updater.result(), QDialog::Accepted);
    EXPECT_TRUE(prompt.boxes.empty());

    std::vector<std::pair<std::size_t, std::uint16_t>> heard;
    for (const Heard& h : HeardBy(simulator)) {
        heard.emplace_back(h.device, h.type());
        if (h.type() == kKeldTypeUpdateLatest) {
            ASSERT_EQ(h.bytes.size(), kKeldCommandSize);
            EXPECT_EQ(U32(h.bytes, 12), kKeldMagic);
            EXPECT_EQ(U16(h.bytes, 18), 0);
            // The payload starts at byte 20. Both sides go through U32, so the first four letters
            // of "Latest" compare without spelling out a byte order.
            EXPECT_EQ(U32(h.bytes, 20), U32({'L', 'a', 't', 'e'}, 0));
        }
    }
    // Pairs of device and datagram type, where 1 is the hello and 7 the command. The order shows
    // that one device is finished before the next is greeted.
    const std::vector<std::pair<std::size_t, std::uint16_t>> expected = {{0, 1}, {0, 7}, {1, 1},
                                                                         {1, 7}, {2, 1}, {2, 7}};
    EXPECT_EQ(heard, expected);
    for (std::size_t number = 0; number < 3; ++number) {
        const auto commands = simulator.device(number).commands;
        ASSERT_EQ(commands.size(), 1u);
        // Would read "ftp.example" if the stale host name had been used.
        EXPECT_EQ(FieldText(commands[0], 0), "Latest");
        EXPECT_EQ(FieldText(commands[0], 1), "");
    }
}

// The host name loses its leading spaces on the way to the device, while the password keeps them.
TEST_F(FirmwareUpdaterTest, SendsTheSelectedFileWithItsCredentials) {
    devsim::SimulatorConfig config;
    config.devices = {Device(0)};
    devsim::DeviceSimulator simulator(config);
    RecordPtr record = RecordOf(config.devices[0], 0);
    ScriptedPrompt prompt;
    PSeriesFirmwareUpdater updater(nullptr, {record.get()});
    // The click selects the named-file command and enables the group with its fields.
    updater.ui.radioButtonSelectedFirmware->click();
    EXPECT_TRUE(updater.ui.groupBoxFirmwareSelection->isEnabled());
    updater.ui.lineEditHostName->setText("  ftp.example");
    updater.ui.lineEditUserName->setText("admin");
    updater.ui.lineEditPassword->setText("  secret");
    updater.ui.lineEditFileName->setText("p610_FW_ver_2.1.15.tar.gz");
    updater.OnAccept();
    const auto commands = simulator.device(0).commands;
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(FieldText(commands[0], 0), "ftp.example");
    EXPECT_EQ(FieldText(commands[0], 1), "admin");
    EXPECT_EQ(FieldText(commands[0], 2), "  secret");
    EXPECT_EQ(FieldText(commands[0], 3), "p610_FW_ver_2.1.15.tar.gz");
    const auto heard = HeardBy(simulator);
    // One hello and one command, so index 1 below is the command.
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1].type(), kKeldTypeUpdateFromHost);
}

// A failure at one device must not stop the update of the others.
TEST_F(FirmwareUpdaterTest, ASilentDeviceIsReportedAndTheNextStillUpdated) {
    devsim::SimulatorConfig config;
    config.devices = {Device(0), Device(1)};
    // Only the hello goes unanswered; that is enough, since the command waits for its reply.
    config.devices[0].faults[kKeldTypeInfo] = {.silent = true};
    devsim::DeviceSimulator simulator(config);
    RecordPtr first = RecordOf(config.devices[0], 0);
    RecordPtr second = RecordOf(config.devices[1], 1);
    ScriptedPrompt prompt;
    PSeriesFirmwareUpdater updater(nullptr, {first.get(), second.get()});
    updater.OnAccept();
    // One box in all: the failure is reported, and the successful second update stays silent.
    ASSERT_EQ(prompt.boxes.size(), 1u);
    EXPECT_EQ(prompt.boxes[0].text, "Client device does not reply.");
    EXPECT_TRUE(simulator.device(0).commands.empty());
    EXPECT_EQ(simulator.device(1).commands.size(), 1u);
}

// Picking a file in the selector fills the file name with this host's name in front and leaves the
// typed host name alone.
TEST_F(FirmwareUpdaterTest, ChosenFileNamesThisHost) {
    BootFolder folder;
    devsim::SimDevice z610 = devsim::sim_z610(inet_addr(DeviceIp(1).c_str()), 2);
    RecordPtr p610 = RecordOf(Device(0), 0);
    RecordPtr other = RecordOf(z610, 1);
    ScriptedPrompt prompt;
    {
        // Built only for its model code: a P610 and a Z610 together have no common one.
        PSeriesFirmwareUpdater mixed(nullptr, {p610.get(), other.get()}, folder.Path());
        EXPECT_EQ(mixed.ModelCode(), -1);
    }
    PSeriesFirmwareUpdater updater(nullptr, {p610.get()}, folder.Path());
    updater.ui.radioButtonSelectedFirmware->click();
    updater.ui.lineEditHostName->setText("ftp.example");
    // The administrator picks the P610 image in the selector.
    QTimer::singleShot(0, &updater, [&] {
        // Runs inside the selector's own event loop, which the click below starts. The selector is
        // found as a child of the updater.
        auto* selector = updater.findChild<FirmwareFileSelector*>();
        ASSERT_NE(selector, nullptr);
        selector->FileList()->topLevelItem(1)->setSelected(true);
        selector->OnAccept();
    });
    // Blocks until the selector closes, so the timer that answers it has to be set beforehand.
    updater.ui.pushButtonSelect->click();
    EXPECT_EQ(updater.ui.lineEditFileName->text(), ConsoleHostName() + "//p610_FW_ver_2.1.15.tar.gz");
    EXPECT_EQ(updater.ui.lineEditHostName->text(), "ftp.example");
    // Without this, an empty host name would let the file name check above pass with nothing
    // before the slashes.
    EXPECT_FALSE(ConsoleHostName().isEmpty());
}

}  // namespace

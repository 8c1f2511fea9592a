/*
 * Checks how the console settings are written to XML and read back. The tests go through files in
 * a temporary folder: ReadChildren wraps the given elements in the root and loads them, while
 * SavedText returns what an object writes, which RootChildren splits into "name=value" entries.
 * Covered are the order of the elements, the correction of bad values, the enciphered password,
 * the two families of device groups and the optional byte fields.
 */
#include "console/core/console_settings.h"
#include "xml_text.h"

#include "clientlib/qt/stored_field_cipher.h"

#include <QDomDocument>

#include <gtest/gtest.h>

namespace {

QString Settings(const QString& children) { return "<HVSettings>" + children + "</HVSettings>"; }

class ConsoleSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    // A fresh object read from a file holding `children`.
    void ReadChildren(HvConsoleSettings& settings, const QString& children) {
        ReadFromText(settings, kConsoleSettingsRoot, Settings(children), folder_);
    }
    // Gives the stored, still enciphered text of the Admin element; a missing element and an empty
    // one both come out as an empty string.
    QString AdminText(const HvConsoleSettings& settings) {
        QDomDocument document;
        document.setContent(SavedText(settings, kConsoleSettingsRoot, folder_));
        return document.documentElement().firstChildElement("Admin").text();
    }

    QTemporaryDir folder_;
};

TEST_F(ConsoleSettingsTest, NewObjectWrittenAtOnce) {
    HvConsoleSettings settings;
    const QStringList children = RootChildren(SavedText(settings, kConsoleSettingsRoot, folder_));
    // Fourteen plain values and Admin; asserted first because the entries are indexed below.
    ASSERT_EQ(children.size(), 15);
    EXPECT_EQ(children.mid(0, 14),
              (QStringList{"HideUsbControllers=false", "HideUnconnectedPorts=false", "SearchMethod=1",
                           "FirstIpAddress1=", "FirstIpAddress2=", "FirstIpAddress3=", "FirstIpAddress4=",
                           "FirstIpAddress5=", "Netmask1=24", "Netmask2=24", "Netmask3=24", "Netmask4=24",
                           "Netmask5=24", "AutoRefreshClientDeviceLists=false"}));
    EXPECT_TRUE(children[14].startsWith("Admin="));
    // Base64 turns 32 bytes into 11 groups of 4 characters, hence 44.
    EXPECT_EQ(children[14].size(), QString("Admin=").size() + 44);
}

// The rows sit on both sides of each limit. A search method of 1 to 3 is kept, anything else
// becomes 1; a netmask of 4 to 30 is kept, anything else becomes 24. An address needs four parts
// up to 255 with nothing after them, or it is emptied; a leading zero is kept as typed.
TEST_F(ConsoleSettingsTest, OutOfRangeValuesAreCorrected) {
    const struct {
        QString children;
        std::int32_t search_method;
        std::int32_t netmask2;
        QString first_address1;
    } cases[] = {
        {"<SearchMethod>0</SearchMethod><Netmask2>3</Netmask2><FirstIpAddress1>192.168.1.256</FirstIpAddress1>", 1, 24,
         ""},
        {"<SearchMethod>4</SearchMethod><Netmask2>31</Netmask2><FirstIpAddress1>10.0.0</FirstIpAddress1>", 1, 24, ""},
        {"<SearchMethod>3</SearchMethod><Netmask2>4</Netmask2><FirstIpAddress1>010.1.1.1</FirstIpAddress1>", 3, 4,
         "010.1.1.1"},
        {"<SearchMethod>2</SearchMethod><Netmask2>30</Netmask2><FirstIpAddress1>255.0.0.1 </FirstIpAddress1>", 2, 30,
         ""},
        {"<SearchMethod>x</SearchMethod><Netmask2>-24</Netmask2><FirstIpAddress1>1.2.3.4.5</FirstIpAddress1>", 1, 24,
         ""},
    };
    for (const auto& row : cases) {
        // A new object for each row, so no value can survive from the row before.
        HvConsoleSettings settings;
        ReadChildren(settings, row.children);
        EXPECT_EQ(settings.SearchMethod, row.search_method) << row.children.toStdString();
        EXPECT_EQ(settings.Netmask2, row.netmask2) << row.children.toStdString();
        EXPECT_EQ(settings.Netmask1, 24) << "a missing netmask reads 0, corrected";
        EXPECT_EQ(settings.FirstIpAddress1, row.first_address1) << row.children.toStdString();
    }
}

TEST_F(ConsoleSettingsTest, PasswordRoundTrips) {
    // The second entry has exactly 16 characters, the longest length that is still written; the
    // third lies outside Latin-1, so it would be damaged by a cipher input of single bytes per
    // character.
    const QString passwords[] = {"", "Pa55word-16chars", QString::fromUtf8("пароль"), "a"};
    for (const QString& password : passwords) {
        HvConsoleSettings written;
        written.Admin = password;
        const QString text = SavedText(written, kConsoleSettingsRoot, folder_);
        // An empty text is contained in any string and a lone "a" occurs in element names, so the
        // search for readable text makes sense only for the longer passwords.
        if (password.size() > 4) {
            EXPECT_FALSE(text.contains(password));
        }
        // Read into a second object, so the result can come only from the file.
        HvConsoleSettings read;
        ReadFromText(read, kConsoleSettingsRoot, text, folder_);
        EXPECT_EQ(read.Admin, password);
    }
}

TEST_F(ConsoleSettingsTest, OverlongPasswordIsNotWritten) {
    HvConsoleSettings settings;
    // One character over the limit of 16. Nothing is stored, not even a shortened password.
    settings.Admin = QString(17, 'x');
    EXPECT_TRUE(AdminText(settings).isEmpty());
}

TEST_F(ConsoleSettingsTest, MissingAdminReadsEmpty) {
    HvConsoleSettings settings;
    // A value set beforehand shows that a missing Admin overwrites the field, whereas a missing
    // byte field leaves its old value.
    settings.Admin = "stale";
    ReadChildren(settings, "<SearchMethod>2</SearchMethod>");
    EXPECT_EQ(settings.Admin, QString());
}

TEST_F(ConsoleSettingsTest, ShortStoredAdminFillsOnlyTheFront) {
    // 16 enciphered bytes: the second block is deciphered from zeros and
    // the first unit decides; a foreign value gives some password.
    std::array<std::uint8_t, 32> buffer{};
    // The characters lie two bytes apart because the plain text is UTF-16 with the low byte first;
    // the zeroed buffer supplies the high bytes.
    buffer[0] = 'o';
    buffer[2] = 'k';
    ASSERT_TRUE(aes_encrypt_blob(buffer.data(), buffer.data(), 32));
    // Half of the 32 bytes, which covers the first eight characters.
    const QByteArray front(reinterpret_cast<const char*>(buffer.data()), 16);
    HvConsoleSettings settings;
    ReadChildren(settings, "<Admin>" + QString::fromLatin1(front.toBase64()) + "</Admin>");
    // Only the start is compared, as the rest depends on what the missing block deciphers to.
    EXPECT_TRUE(settings.Admin.startsWith("ok"));
}

TEST_F(ConsoleSettingsTest, GroupsOfBothFamiliesInFileOrder) {
    // In the input a Z-series group stands between "b" and "c", which shows that each family is
    // collected separately and keeps its own order.
    HvConsoleSettings settings;
    settings.deviceGroups.append(new DeviceGroup);  // replaced by the read
    ReadChildren(settings,
                 "<DeviceGroup><Name>a</Name><Serial>1</Serial></DeviceGroup>"
                 "<DeviceGroup><Name>b</Name></DeviceGroup>"
                 "<ZSeriesDeviceGroup><Name>z</Name><Serial>9</Serial></ZSeriesDeviceGroup>"
                 "<DeviceGroup><Name>c</Name><Description>third</Description></DeviceGroup>");
    QStringList names;
    settings.GetDeviceGroupNames(names);
    EXPECT_EQ(names, (QStringList{"a", "b", "c"}));
    // The list still held three names before this call, so the result also proves that the old
    // contents are replaced and not added to.
    settings.GetZSeriesDeviceGroupNames(names);
    EXPECT_EQ(names, (QStringList{"z"}));
    // Asserted because the next line dereferences the result.
    ASSERT_NE(settings.FindZSeriesDeviceGroup("z"), nullptr);
    EXPECT_EQ(settings.FindZSeriesDeviceGroup("z")->members, (QList<uint>{9}));
    // A name is looked up within its own family only, and the match is case-sensitive.
    EXPECT_EQ(settings.FindDeviceGroup("z"), nullptr);
    EXPECT_EQ(settings.FindDeviceGroup("C"), nullptr);
    EXPECT_EQ(settings.FindDeviceGroup("c")->Description, QString("third"));

    // Written back: P-series groups, then Z-series, after the scalars.
    const QStringList children = RootChildren(SavedText(settings, kConsoleSettingsRoot, folder_));
    // The input order a, b, z, c becomes three P-series entries followed by the Z-series one.
    EXPECT_EQ(children.mid(children.size() - 4),
              (QStringList{"DeviceGroup={}", "DeviceGroup={}", "DeviceGroup={}", "ZSeriesDeviceGroup={}"}));
    EXPECT_TRUE(children[children.size() - 5].startsWith("Admin="));

    settings.RemoveDeviceGroup("b");
    // Removing an unknown name changes nothing.
    settings.RemoveDeviceGroup("none");
    settings.GetDeviceGroupNames(names);
    EXPECT_EQ(names, (QStringList{"a", "c"}));
    settings.ClearZSeriesDeviceGroups();
    settings.GetZSeriesDeviceGroupNames(names);
    EXPECT_TRUE(names.isEmpty());
}

TEST_F(ConsoleSettingsTest, ByteFieldsAreWrittenOnlyWhenSetAndKeptWhenMissing) {
    HvConsoleSettings settings;
    // The control bytes may not appear raw in XML 1.0, so the round trip depends on their being
    // encoded. The length counts two of them and eight letters.
    settings.MainWindowGeometry = QByteArray("\x01\x02geometry", 10);
    settings.PSeriesDeviceListColumns = QByteArray(80, '\x10');
    settings.AutoRefreshClientDeviceLists = true;
    const QString text = SavedText(settings, kConsoleSettingsRoot, folder_);
    const QStringList children = RootChildren(text);
    // The two byte fields come in after Netmask5 at index 12, which moves
    // AutoRefreshClientDeviceLists from index 13, its place in a new object, to 15.
    EXPECT_TRUE(children[13].startsWith("MainWindowGeometry="));
    EXPECT_TRUE(children[14].startsWith("PSeriesDeviceListColumns="));
    EXPECT_EQ(children[15], QString("AutoRefreshClientDeviceLists=true"));

    HvConsoleSettings read;
    // This field is absent from the file, so its value has to survive the read.
    read.ZSeriesDeviceListColumns = "kept";
    ReadFromText(read, kConsoleSettingsRoot, text, folder_);
    EXPECT_EQ(read.MainWindowGeometry, settings.MainWindowGeometry);
    EXPECT_EQ(read.PSeriesDeviceListColumns, settings.PSeriesDeviceListColumns);
    EXPECT_EQ(read.ZSeriesDeviceListColumns, QByteArray("kept"));
    EXPECT_TRUE(read.AutoRefreshClientDeviceLists);
}

}  // namespace

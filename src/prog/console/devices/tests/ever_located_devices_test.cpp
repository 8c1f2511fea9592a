/*
 * Checks the list of remembered devices in memory and in its XML form. Information blocks are
 * built byte by byte at fixed offsets and wrapped in reference-counted records, which go into a
 * list that takes references of its own. The in-memory test follows which record replaces which
 * and at what place. The file tests save a list to text or read one from handmade text, then
 * compare the decoded bytes, including the ciphered information block and the plain network part.
 */
#include "console/devices/ever_located_devices.h"
#include "xml_text.h"

#include "byteorder/little_endian.h"
#include "clientlib/qt/stored_field_cipher.h"

#include <QDomDocument>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Info = std::array<std::uint8_t, kKeldInfoReplySize>;

// Fills a zeroed block with just the fields these tests look at, little-endian: the model at
// offset 12, the two identity words at 44 and 48, and the head number at 196.
Info DeviceInfo(std::uint32_t word1, std::uint32_t word2, std::uint32_t model, std::uint32_t head) {
    Info info{};
    byteorder::store_le32(info.data() + 12, model);
    byteorder::store_le32(info.data() + 44, word1);
    byteorder::store_le32(info.data() + 48, word2);
    byteorder::store_le32(info.data() + 180, 0x45787449);
    byteorder::store_le32(info.data() + 196, head);
    byteorder::store_le32(info.data() + 288, 0x45787449);
    return info;
}

// The caller gets the first reference and has to release it, even after the record has been added
// to a list.
KeldDev* NewDevice(const Info& info) {
    return new KeldDev(std::span<const std::uint8_t, kKeldInfoReplySize>(info), nullptr);
}

// The list's records by their identity word 1 and head number.
std::vector<std::pair<std::uint32_t, std::uint32_t>> Contents(const EverLocatedDevices& list) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> contents;
    for (KeldDev* device : list.Devices())
        contents.emplace_back(device->GetIdentity().word1, byteorder::load_le32(device->GetInfo().data() + 196));
    return contents;
}

TEST(EverLocatedDevicesTest, AddOrReplaceKeepsOneRecordPerDeviceAtItsPlace) {
    EverLocatedDevices list;
    KeldDev* first = NewDevice(DeviceInfo(1, 10, 300, 0));
    KeldDev* second = NewDevice(DeviceInfo(2, 20, 300, 0));
    KeldDev* z_head1 = NewDevice(DeviceInfo(3, 30, kKeldModelZ610, 1));
    for (KeldDev* device : {first, second, z_head1}) list.AddOrReplace(device);
    list.AddOrReplace(first);  // the same record again: nothing
    // Null is ignored and does not take up a place in the list.
    list.AddOrReplace(nullptr);

    // Model 300 is matched by its identity words alone. The different head number 7 does not make
    // it another device, so it takes over index 0 and shows there as {1, 7}.
    KeldDev* first_again = NewDevice(DeviceInfo(1, 10, 300, 7));  // same identity words
    list.AddOrReplace(first_again);
    // For a Z610 the head counts too: the same identity words with head 2 make a further entry
    // next to head 1.
    KeldDev* z_head2 = NewDevice(DeviceInfo(3, 30, kKeldModelZ610, 2));  // another head
    list.AddOrReplace(z_head2);
    // Both identity words have to match. 21 in place of 20 is another device, appended at the end.
    KeldDev* other_word2 = NewDevice(DeviceInfo(2, 21, 300, 0));
    list.AddOrReplace(other_word2);
    EXPECT_EQ(Contents(list),
              (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 7}, {2, 0}, {3, 1}, {3, 2}, {2, 0}}));
    EXPECT_EQ(list.Devices()[0], first_again);

    // Replace changes only what is there.
    KeldDev* z_head2_again = NewDevice(DeviceInfo(3, 30, kKeldModelZ610, 2));
    KeldDev* unknown = NewDevice(DeviceInfo(9, 90, 300, 0));
    // Head 2 of the Z610 sits at index 3, and its new record goes to that same index.
    list.Replace(z_head2_again);
    // Unlike AddOrReplace, this does not append a device the list lacks, so the size stays at 5.
    list.Replace(unknown);
    list.Replace(nullptr);
    EXPECT_EQ(list.Devices().size(), 5);
    EXPECT_EQ(list.Devices()[3], z_head2_again);

    // The list holds its own references: ours go now, the list's at its end.
    for (KeldDev* device : {first, second, z_head1, first_again, z_head2, other_word2, z_head2_again, unknown})
        device->Release();
    // The test has given up its own reference to this record, so reading it here relies on the one
    // the list holds.
    EXPECT_EQ(list.Devices()[1]->GetIdentity().word1, 2u);
}

class RememberedDevicesFileTest : public ::testing::Test {
protected:
    // Without a folder the assertion fails here and GoogleTest skips the test body.
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    QTemporaryDir folder_;
};

TEST_F(RememberedDevicesFileTest, StoredCopyHasTheCipherFlagClearedTheRecordKeepsIt) {
    Info info = DeviceInfo(0x11223344, 0x55667788, 300, 0);
    // Stores 0x102. Bit 2 is the flag to be dropped from the stored copy, and bit 0x100 is there
    // to show that the other bits survive.
    byteorder::store_le32(info.data() + 192, 2 | 0x100);
    KeldDevOrigin origin{};
    origin.device.sin_family = AF_INET;
    origin.device.sin_port = htons(1027);
    origin.device.sin_addr.s_addr = htonl(0x0A630002);
    origin.interface_address = 0x01020304;

    EverLocatedDevices list;
    KeldDev* device = NewDevice(info);
    device->SetOrigin(origin);
    list.AddOrReplace(device);
    // The list keeps the record alive from here on.
    device->Release();
    const QString text = SavedText(list, kRememberedDevicesRoot, folder_);

    QDomDocument document;
    ASSERT_TRUE(document.setContent(text));
    const QDomElement element = document.documentElement().firstChildElement("Device");
    EXPECT_EQ(RootChildren(text), QStringList{"Device={}"});
    // Base64 wraps the enciphered block: 304 bytes, which is 19 AES blocks of 16.
    QByteArray stored = QByteArray::fromBase64(element.firstChildElement("Info").text().toLatin1());
    ASSERT_EQ(stored.size(), 304);
    EXPECT_EQ(element.firstChildElement().tagName(), QString("Info"));
    EXPECT_EQ(element.lastChildElement().tagName(), QString("NetContext"));
    ASSERT_TRUE(aes_decrypt_blob(stored.data(), stored.data(), 304));
    // The file has 0x100 while the record in memory still has 0x102, so the flag is cleared in a
    // copy and not in the record itself.
    EXPECT_EQ(byteorder::load_le32(reinterpret_cast<const std::uint8_t*>(stored.constData()) + 192), 0x100u);
    EXPECT_EQ(byteorder::load_le32(list.Devices()[0]->GetInfo().data() + 192), 0x102u);
    const QByteArray net = QByteArray::fromBase64(element.firstChildElement("NetContext").text().toLatin1());
    ASSERT_EQ(net.size(), 40);
    // The network part is base64 without the cipher, so its 40 bytes compare directly with the
    // origin.
    EXPECT_EQ(std::memcmp(net.constData(), &origin, 40), 0);

    EverLocatedDevices read;
    ReadFromText(read, kRememberedDevicesRoot, text, folder_);
    ASSERT_EQ(read.Devices().size(), 1);
    const Info read_info = read.Devices()[0]->GetInfo();
    EXPECT_EQ(read.Devices()[0]->GetIdentity().word1, 0x11223344u);
    // Reading does not bring the flag back; the record has what the file had.
    EXPECT_EQ(byteorder::load_le32(read_info.data() + 192), 0x100u);
    const KeldDevOrigin read_origin = read.Devices()[0]->GetOrigin();
    EXPECT_EQ(std::memcmp(&read_origin, &origin, 40), 0);
}

TEST_F(RememberedDevicesFileTest, OlderShortInfoHasOnlyItsWholeBlocksDeciphered) {
    Info plain = DeviceInfo(0xCAFE, 0xBEEF, 300, 0);
    Info stored = plain;
    // 288 bytes are 18 whole blocks of 16. The 292 bytes stored below leave 4 over, which the
    // reader has to take as they are.
    ASSERT_TRUE(aes_encrypt_blob(stored.data(), stored.data(), 288));
    // The last four bytes stay as stored: give them a value of their own.
    byteorder::store_le32(stored.data() + 288, 0x45787449);
    const QString base64 =
        QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(stored.data()), 292).toBase64());

    EverLocatedDevices list;
    // The second, empty element tests that a device without any parts still gets a record.
    ReadFromText(list, kRememberedDevicesRoot,
                 "<DeviceList><Device><Info>" + base64 + "</Info></Device><Device/></DeviceList>", folder_);
    ASSERT_EQ(list.Devices().size(), 2);
    const Info info = list.Devices()[0]->GetInfo();
    EXPECT_EQ(std::memcmp(info.data(), plain.data(), 288), 0);
    EXPECT_EQ(byteorder::load_le32(info.data() + 288), 0x45787449u);
    EXPECT_EQ(list.Devices()[0]->GetIdentity().word1, 0xCAFEu);
    // An element with neither part gives a record of a zeroed block.
    EXPECT_EQ(list.Devices()[1]->GetInfo(), Info{});
}

TEST_F(RememberedDevicesFileTest, ShortOrForeignPartsNeverReadPastTheirLength) {
    const struct {
        const char* info;
        const char* net_context;
    } cases[] = {
        {"AAEC", "AQ=="},       // 3 and 1 bytes
        {"!!!", "not base64"},  // garbage
        {"", ""},
    };
    // Bad parts do not make the reader drop the element: each case still gives one record. What
    // the record contains is left unchecked.
    for (const auto& row : cases) {
        EverLocatedDevices list;
        ReadFromText(list, kRememberedDevicesRoot,
                     QString("<DeviceList><Device><Info>%1</Info><NetContext>%2</NetContext></Device></DeviceList>")
                         .arg(row.info, row.net_context),
                     folder_);
        EXPECT_EQ(list.Devices().size(), 1) << row.info;
    }
}

}  // namespace

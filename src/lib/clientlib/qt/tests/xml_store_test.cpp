#include "clientlib/qt/xml_store.h"
#include "clientlib/qt/data_path.h"
#include "log_capture.h"
#include "sample_record.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

class XmlStoreTest : public ::testing::Test {
protected:
    QString Path(const std::string& name) const { return QString::fromStdString(dir_.File(name)); }

    // Loads `text` as a file and reads the root element "Root" into `record`.
    bool LoadText(const std::string& text, IXmlStorable& record, CXmlStore& store) {
        write_text(dir_.File("in.xml"), text);
        if (!store.Load(Path("in.xml"))) return false;
        store.ReadChild("Root", record);
        return true;
    }

    // Saves `written` as the root "Root" of the file `name` and reads it
    // back from there through a fresh store.
    template <class Record>
    Record RoundTrip(const IXmlStorable& written, const std::string& name) {
        CXmlStore writer;
        writer.WriteChild("Root", written);
        EXPECT_TRUE(writer.Save(Path(name)));
        CXmlStore reader;
        EXPECT_TRUE(reader.Load(Path(name)));
        Record read;
        reader.ReadChild("Root", read);
        return read;
    }

    TempDir dir_;
    LogCapture capture_;
    std::vector<std::string>& log_ = capture_.Lines();
};

TEST_F(XmlStoreTest, SavedFileHasTheDeclarationIndentOneAndTheValueForms) {
    CXmlStore store;
    SampleRecord record = full_sample_record();
    record.children.resize(1);
    store.WriteChild("Root", record);
    ASSERT_TRUE(store.Save(Path("out.xml")));
    EXPECT_EQ(read_text(dir_.File("out.xml")), std::string(kDeclaration) +
                                                   "<Root>\n"
                                                   " <Name>Büro &lt;1> &amp; \"2\"</Name>\n"
                                                   " <Flag>true</Flag>\n"
                                                   " <Number>-5</Number>\n"
                                                   " <Bytes>AAH+/w==</Bytes>\n"
                                                   " <Buffer>AQIDBAUGBwg=</Buffer>\n"
                                                   " <Sample>\n"
                                                   "  <Name>child</Name>\n"
                                                   "  <Flag>false</Flag>\n"
                                                   "  <Number>7</Number>\n"
                                                   "  <Buffer>AAAAAAAAAAA=</Buffer>\n"
                                                   " </Sample>\n"
                                                   "</Root>\n");
}

TEST_F(XmlStoreTest, RecordsRoundTripThroughAFile) {
    const SampleRecord written = full_sample_record();
    EXPECT_EQ(RoundTrip<SampleRecord>(written, "round.xml"), written);
}

TEST_F(XmlStoreTest, NewStoreSavesOnlyTheDeclarationAndLoadingItIsNoCorruption) {
    ASSERT_TRUE(CXmlStore().Save(Path("empty.xml")));
    EXPECT_EQ(read_text(dir_.File("empty.xml")), kDeclaration);

    CXmlStore store;
    store.Load(Path("empty.xml"));
    SampleRecord record;
    store.ReadChild("Root", record);
    EXPECT_EQ(record, SampleRecord());
    EXPECT_TRUE(file_exists(dir_.File("empty.xml")));
    EXPECT_FALSE(file_exists(dir_.File("empty.xml.corrupt")));
}

TEST_F(XmlStoreTest, EmptyBytesWriteNoElementAndReadingLeavesTheCallersValues) {
    CXmlStore writer;
    struct Empty : IXmlStorable {
        void Write(IXmlWrite& store) const override {
            store.WriteBytes("Bytes", QByteArray());
            store.WriteBuffer("Buffer", "", 0);
        }
        void Read(IXmlRead&) override {}
    } empty;
    writer.WriteChild("Root", empty);
    ASSERT_TRUE(writer.Save(Path("e.xml")));
    EXPECT_EQ(read_text(dir_.File("e.xml")), std::string(kDeclaration) + "<Root/>\n");

    struct Reader : IXmlStorable {
        QByteArray bytes = "kept";
        std::array<uint8_t, 4> buffer = {9, 9, 9, 9};
        void Write(IXmlWrite&) const override {}
        void Read(IXmlRead& store) override {
            store.ReadBytes("Bytes", bytes);
            store.ReadBuffer("Buffer", buffer.data(), buffer.size());
        }
    } reader;
    CXmlStore store;
    ASSERT_TRUE(store.Load(Path("e.xml")));
    store.ReadChild("Root", reader);
    EXPECT_EQ(reader.bytes, QByteArray("kept"));
    EXPECT_EQ(reader.buffer, (std::array<uint8_t, 4>{9, 9, 9, 9}));
}

TEST_F(XmlStoreTest, ReadBufferCopiesAtMostTheBufferAndOnlyWhatIsStored) {
    struct Case {
        const char* base64;
        std::array<uint8_t, 4> expected;
    };
    const Case cases[] = {
        {"AQIDBAUG", {1, 2, 3, 4}},    // six stored bytes, four fit
        {"AQI=", {1, 2, 0xEE, 0xEE}},  // two stored bytes fill only the front
        {"AQIDBA==", {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        struct Reader : IXmlStorable {
            std::array<uint8_t, 4> buffer = {0xEE, 0xEE, 0xEE, 0xEE};
            void Write(IXmlWrite&) const override {}
            void Read(IXmlRead& store) override { store.ReadBuffer("B", buffer.data(), buffer.size()); }
        } reader;
        CXmlStore store;
        ASSERT_TRUE(LoadText(std::string("<Root><B>") + c.base64 + "</B></Root>", reader, store));
        EXPECT_EQ(reader.buffer, c.expected) << c.base64;
    }
}

TEST_F(XmlStoreTest, ScalarReadsFollowTheValueForms) {
    struct Case {
        const char* element;  // inside <Root>
        bool as_bool;
        int as_int;
        QString as_text;
    };
    const Case cases[] = {
        {"<V>true</V>", true, 0, "true"},
        {"<V>True</V>", false, 0, "True"},
        {"<V>1</V>", false, 1, "1"},
        {"<V>12abc</V>", false, 0, "12abc"},
        {"<V>-5</V>", false, -5, "-5"},
        {"<V>2147483648</V>", false, 0, "2147483648"},
        {"<V/>", false, 0, ""},
        {"<Other>true</Other>", false, 0, ""},
        {"<X><V>true</V></X>", false, 0, ""},  // only direct children count
    };
    for (const Case& c : cases) {
        struct Reader : IXmlStorable {
            bool as_bool = true;
            int as_int = 99;
            QString as_text = "unset";
            void Write(IXmlWrite&) const override {}
            void Read(IXmlRead& store) override {
                as_bool = store.ReadBool("V");
                as_int = store.ReadInt("V");
                as_text = store.ReadText("V");
            }
        } reader;
        CXmlStore store;
        ASSERT_TRUE(LoadText(std::string("<Root>") + c.element + "</Root>", reader, store)) << c.element;
        EXPECT_EQ(reader.as_bool, c.as_bool) << c.element;
        EXPECT_EQ(reader.as_int, c.as_int) << c.element;
        EXPECT_EQ(reader.as_text, c.as_text) << c.element;
    }
}

TEST_F(XmlStoreTest, ListsReadByIndexUntilTheIndexIsNotFound) {
    struct Reader : IXmlStorable {
        std::vector<int> numbers;
        std::vector<QString> texts;
        bool fourth_found = true;
        void Write(IXmlWrite&) const override {}
        void Read(IXmlRead& store) override {
            int number = 0;
            for (int i = 0; store.ReadIntAt("N", i, number); ++i) numbers.push_back(number);
            QString text;
            for (int i = 0; store.ReadTextAt("N", i, text); ++i) texts.push_back(text);
            fourth_found = store.ReadIntAt("N", 3, number) || store.ReadIntAt("N", -1, number);
        }
    } reader;
    CXmlStore store;
    ASSERT_TRUE(LoadText("<Root><N>4</N><N>x</N><N>-6</N></Root>", reader, store));
    EXPECT_EQ(reader.numbers, (std::vector<int>{4, 0, -6}));
    EXPECT_EQ(reader.texts, (std::vector<QString>{"4", "x", "-6"}));
    EXPECT_FALSE(reader.fourth_found);
}

TEST_F(XmlStoreTest, IndexedReadsCountNestedElementsOfTheSameTag) {
    SampleRecord root;
    SampleRecord child;
    child.name = "child";
    SampleRecord grandchild;
    grandchild.name = "grandchild";
    child.children = {grandchild};
    root.children = {child};
    const SampleRecord read = RoundTrip<SampleRecord>(root, "nested.xml");
    ASSERT_EQ(read.children.size(), 2u);
    EXPECT_EQ(read.children[0].name, "child");
    EXPECT_EQ(read.children[0].children.size(), 1u);
    EXPECT_EQ(read.children[1].name, "grandchild");
}

TEST_F(XmlStoreTest, IndexedReadsFindNothingAtDocumentLevel) {
    write_text(dir_.File("doc.xml"), "<Item><N>1</N><Item/></Item>");
    CXmlStore store;
    ASSERT_TRUE(store.Load(Path("doc.xml")));
    SampleRecord record;
    int number = 5;
    QString text = "kept";
    EXPECT_FALSE(store.ReadChildAt("Item", 0, record));
    EXPECT_FALSE(store.ReadIntAt("N", 0, number));
    EXPECT_FALSE(store.ReadTextAt("N", 0, text));
    EXPECT_EQ(number, 5);
    EXPECT_EQ(text, "kept");
}

TEST_F(XmlStoreTest, MissingChildReadsEmptyValuesAndKeepsByteValues) {
    struct Outer : IXmlStorable {
        SampleRecord inner;
        void Write(IXmlWrite&) const override {}
        void Read(IXmlRead& store) override { store.ReadChild("Missing", inner); }
    } outer;
    outer.inner = full_sample_record();
    outer.inner.children.clear();
    CXmlStore store;
    ASSERT_TRUE(LoadText("<Root><Name>x</Name></Root>", outer, store));
    EXPECT_EQ(outer.inner.name, "");
    EXPECT_EQ(outer.inner.number, 0);
    EXPECT_FALSE(outer.inner.flag);
    EXPECT_EQ(outer.inner.bytes, full_sample_record().bytes);
    EXPECT_EQ(outer.inner.buffer, full_sample_record().buffer);
}

TEST_F(XmlStoreTest, ManyRecordsWithTheirOwnListsReadBackInOrder) {
    // Lists read inside each record of an outer list: every record must see
    // its own elements, however the store keeps what it has found.
    SampleList list;
    for (int i = 0; i < 40; ++i) {
        SampleRecord item;
        item.number = i;
        for (int j = 0; j < i % 4; ++j) {
            SampleRecord child;
            child.number = i * 100 + j;
            item.children.push_back(child);
        }
        list.items.push_back(item);
    }
    EXPECT_EQ(RoundTrip<SampleList>(list, "many.xml").items, list.items);

    // A second file through the same store finds only its own elements.
    CXmlStore reader;
    ASSERT_TRUE(reader.Load(Path("many.xml")));
    SampleList read;
    reader.ReadChild("Root", read);
    list.items.resize(3);
    CXmlStore second;
    second.WriteChild("Root", list);
    ASSERT_TRUE(second.Save(Path("few.xml")));
    ASSERT_TRUE(reader.Load(Path("few.xml")));
    reader.ReadChild("Root", read);
    EXPECT_EQ(read.items, list.items);
}

TEST_F(XmlStoreTest, CompositeFormsGoThroughThePrimitivesOfADerivedStore) {
    // A store that changes the text form changes the byte forms with it.
    class ReversingStore : public CXmlStore {
    public:
        void WriteText(const QString& tag, const QString& text) override { CXmlStore::WriteText(tag, Reversed(text)); }
        QString ReadText(const QString& tag) override { return Reversed(CXmlStore::ReadText(tag)); }

    private:
        static QString Reversed(QString text) {
            std::reverse(text.begin(), text.end());
            return text;
        }
    };
    const uint8_t bytes[] = {1, 2, 3};
    struct Record : IXmlStorable {
        const uint8_t* source = nullptr;
        std::array<uint8_t, 3> read{};
        void Write(IXmlWrite& store) const override { store.WriteBuffer("B", source, 3); }
        void Read(IXmlRead& store) override { store.ReadBuffer("B", read.data(), read.size()); }
    } record;
    record.source = bytes;
    ReversingStore writer;
    writer.WriteChild("Root", record);
    ASSERT_TRUE(writer.Save(Path("rev.xml")));
    EXPECT_NE(read_text(dir_.File("rev.xml")).find("<B>DIQA</B>"), std::string::npos);

    ReversingStore reader;
    ASSERT_TRUE(reader.Load(Path("rev.xml")));
    reader.ReadChild("Root", record);
    EXPECT_EQ(record.read, (std::array<uint8_t, 3>{1, 2, 3}));
}

TEST_F(XmlStoreTest, TextsWithCharactersXmlCannotHoldStayReadable) {
    SampleRecord record;
    const QChar emoji[] = {QChar(0xD83D), QChar(0xDE00)};
    record.name = QString("a") + QChar(0x01) + "b" + QChar(0xFFFE) + "c" + QChar(0xDC00) + "\t\n" + QString(emoji, 2) +
                  QChar(0x1F) + "é";
    EXPECT_EQ(RoundTrip<SampleRecord>(record, "chars.xml").name, QString("a?b?c?\t\n") + QString(emoji, 2) + "?é");
}

TEST_F(XmlStoreTest, UnparsableFileIsMovedAsideAndLoggedBeforeASaveCanReplaceIt) {
    const std::string path = dir_.File("Profiles.xml");
    write_text(path + ".corrupt", "older corrupt copy");
    write_text(path, "<ProfileList><Profile>");
    CXmlStore store;
    EXPECT_FALSE(store.Load(Path("Profiles.xml")));
    EXPECT_FALSE(file_exists(path));
    EXPECT_EQ(read_text(path + ".corrupt"), "<ProfileList><Profile>");
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_NE(log_[0].find("Profiles.xml.corrupt"), std::string::npos) << log_[0];

    // The failed load left an empty store: nothing is read from it.
    SampleRecord record;
    record.name = "default";
    store.ReadChild("ProfileList", record);
    EXPECT_EQ(record.name, "");
}

TEST_F(XmlStoreTest, MissingOrEmptyFilesFailToLoadAndStayWhereTheyAre) {
    CXmlStore store;
    EXPECT_FALSE(store.Load(Path("missing.xml")));
    write_text(dir_.File("empty.xml"), "");
    EXPECT_FALSE(store.Load(Path("empty.xml")));
    EXPECT_TRUE(file_exists(dir_.File("empty.xml")));
    EXPECT_FALSE(file_exists(dir_.File("empty.xml.corrupt")));
    EXPECT_TRUE(log_.empty());
}

TEST_F(XmlStoreTest, SaveMakesAnOwnerOnlyFolderAndFile) {
    const std::string folder = dir_.File("var/opt/halvermoot");
    ASSERT_TRUE(CXmlStore().Save(QString::fromStdString(folder + "//HvConsole.xml")));
    EXPECT_EQ(file_mode(folder), 0700u);
    EXPECT_EQ(file_mode(dir_.File("var/opt")), 0755u);
    EXPECT_EQ(file_mode(folder + "/HvConsole.xml"), 0600u);

    // An older file that others could read is tightened on the next save.
    chmod((folder + "/HvConsole.xml").c_str(), 0644);
    ASSERT_TRUE(CXmlStore().Save(QString::fromStdString(folder + "/HvConsole.xml")));
    EXPECT_EQ(file_mode(folder + "/HvConsole.xml"), 0600u);
}

TEST_F(XmlStoreTest, SaveThatCannotWriteAnswersFalse) {
    write_text(dir_.File("plain"), "a file, not a folder");
    EXPECT_FALSE(CXmlStore().Save(Path("plain/x.xml")));
    EXPECT_FALSE(CXmlStore().Save(QString()));
}

TEST(DataPathTest, FolderAndNameInto256WideCharacters) {
    EXPECT_EQ(make_data_path(L"AutoLogons.xml"), "/var/opt/halvermoot//AutoLogons.xml");
    EXPECT_EQ(make_data_path(L"Devices.xml", "/tmp/t/"), "/tmp/t/Devices.xml");
    const std::wstring fits(255 - 7, L'a');
    EXPECT_EQ(make_data_path(fits.c_str(), "/tmp/t/").size(), 255);
    const std::wstring too_long(256 - 7, L'a');
    EXPECT_TRUE(make_data_path(too_long.c_str(), "/tmp/t/").isEmpty());
}

}  // namespace

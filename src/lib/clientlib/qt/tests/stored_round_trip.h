// Saves a record through a real XML file and reads it back, as the device
// lists' files do.
#pragma once

#include "clientlib/qt/xml_store.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <string>

// Writes `written` as the root "Root" of a file, reads the file into `read`
// and returns the file's text.
inline std::string store_and_read(const IXmlStorable& written, IXmlStorable& read) {
    TempDir dir;
    const std::string path = dir.File("records.xml");
    CXmlStore writer;
    writer.WriteChild("Root", written);
    EXPECT_TRUE(writer.Save(QString::fromStdString(path)));
    CXmlStore reader;
    EXPECT_TRUE(reader.Load(QString::fromStdString(path)));
    reader.ReadChild("Root", read);
    return read_text(path);
}

// Reads `text` as a file whose root "Root" holds the record's elements.
inline void read_from_text(const std::string& text, IXmlStorable& read) {
    TempDir dir;
    const std::string path = dir.File("in.xml");
    write_text(path, text);
    CXmlStore reader;
    ASSERT_TRUE(reader.Load(QString::fromStdString(path)));
    reader.ReadChild("Root", read);
}

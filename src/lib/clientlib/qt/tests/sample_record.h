// A record for the store's tests: every value form once, and a list of
// records of its own kind nested inside, as device records nest profiles.
#pragma once

#include "clientlib/qt/xml_storable.h"

#include <array>
#include <cstdint>
#include <vector>

struct SampleRecord final : IXmlStorable {
    QString name;
    bool flag = false;
    int number = 0;
    QByteArray bytes;
    std::array<uint8_t, 8> buffer{};
    std::vector<SampleRecord> children;

    void Write(IXmlWrite& store) const override {
        store.WriteText("Name", name);
        store.WriteBool("Flag", flag);
        store.WriteInt("Number", number);
        store.WriteBytes("Bytes", bytes);
        store.WriteBuffer("Buffer", buffer.data(), buffer.size());
        for (const SampleRecord& child : children) store.WriteChild("Sample", child);
    }

    void Read(IXmlRead& store) override {
        name = store.ReadText("Name");
        flag = store.ReadBool("Flag");
        number = store.ReadInt("Number");
        store.ReadBytes("Bytes", bytes);
        store.ReadBuffer("Buffer", buffer.data(), buffer.size());
        // The indexed read searches the whole subtree: a grandchild is read
        // as one more child.
        children.clear();
        for (int index = 0;; ++index) {
            SampleRecord child;
            if (!store.ReadChildAt("Sample", index, child)) break;
            children.push_back(child);
        }
    }

    bool operator==(const SampleRecord& other) const {
        return name == other.name && flag == other.flag && number == other.number && bytes == other.bytes &&
               buffer == other.buffer && children == other.children;
    }
};

// A root that holds a flat list of records under one tag.
struct SampleList : IXmlStorable {
    std::vector<SampleRecord> items;

    void Write(IXmlWrite& store) const override {
        for (const SampleRecord& item : items) store.WriteChild("Item", item);
    }
    void Read(IXmlRead& store) override {
        items.clear();
        for (int index = 0;; ++index) {
            SampleRecord item;
            if (!store.ReadChildAt("Item", index, item)) break;
            items.push_back(item);
        }
    }
};

// A record with every form set, children included.
inline SampleRecord full_sample_record() {
    SampleRecord record;
    record.name = "Büro <1> & \"2\"";
    record.flag = true;
    record.number = -5;
    record.bytes = QByteArray("\x00\x01\xfe\xff", 4);
    record.buffer = {1, 2, 3, 4, 5, 6, 7, 8};
    SampleRecord child;
    child.name = "child";
    child.number = 7;
    record.children = {child, child};
    record.children[1].name = "second";
    return record;
}

// Shaped like a stored device list: per record scalars, a name, an
// enciphered information block and two nested entries read by index.
inline SampleList sample_device_list(int count) {
    SampleList list;
    for (int i = 0; i < count; ++i) {
        SampleRecord device;
        device.name = QString("P610-%1").arg(i);
        device.number = 430;
        device.flag = i % 2 == 0;
        device.bytes = QByteArray(304, char(i));
        SampleRecord server;
        server.name = QString("server-a-%1").arg(i);
        device.children = {server, server};
        list.items.push_back(device);
    }
    return list;
}

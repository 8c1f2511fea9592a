// A stored XML file as a device name or a broken disk may have left it: the
// store loads it or refuses it, reads every value form from it, and what it
// read saves into a file that loads again.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "clientlib/qt/xml_store.h"
#include "sample_record.h"

namespace {

std::string g_folder;

void remove_folder() { rmdir(g_folder.c_str()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/hvxmlfuzz-XXXXXX";
    if (!mkdtemp(pattern)) abort();
    g_folder = pattern;
    atexit(remove_folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in = g_folder + "/in.xml";
    const std::string out = g_folder + "/out.xml";
    FILE* file = fopen(in.c_str(), "wb");
    if (!file) abort();
    fwrite(data, 1, size, file);
    fclose(file);

    CXmlStore store;
    SampleRecord record;
    SampleList list;
    if (store.Load(QString::fromStdString(in))) {
        store.ReadChild("Root", record);
        store.ReadChild("DeviceList", list);
        // The first element of any document, whatever its tag.
        SampleRecord any;
        store.ReadChild(QString(), any);

        // One root, as every caller writes its file.
        struct Both : IXmlStorable {
            const SampleRecord* record;
            const SampleList* list;
            void Read(IXmlRead&) override {}
            void Write(IXmlWrite& store) const override {
                store.WriteChild("Root", *record);
                store.WriteChild("DeviceList", *list);
            }
        } both;
        both.record = &record;
        both.list = &list;
        CXmlStore writer;
        writer.WriteChild("Both", both);
        if (!writer.Save(QString::fromStdString(out))) abort();
        CXmlStore again;
        if (!again.Load(QString::fromStdString(out))) __builtin_trap();
    }
    remove(in.c_str());
    remove((in + ".corrupt").c_str());
    remove(out.c_str());
    return 0;
}

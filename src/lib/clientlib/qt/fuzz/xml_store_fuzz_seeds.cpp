// Writes stored XML files of every value form into the folder given, as
// the first inputs of the XML store's fuzz target.
#include "clientlib/qt/xml_store.h"
#include "sample_record.h"

#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]) + "/";

    SampleRecord record = full_sample_record();
    record.name += " ]]>";
    record.children[0].children = {full_sample_record()};

    SampleList list;
    list.items = {record, record.children[1], SampleRecord()};

    CXmlStore one;
    one.WriteChild("Root", record);
    CXmlStore two;
    two.WriteChild("DeviceList", list);
    const bool saved = one.Save(folder + "record.xml") && two.Save(folder + "list.xml") &&
                       CXmlStore().Save(folder + "declaration.xml");
    return saved ? 0 : 1;
}

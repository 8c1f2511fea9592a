// Writes stored XML files of every value form into the folder given, as
// the first inputs of the XML store's fuzz target.
#include "clientlib/qt/xml_store.h"
#include "sample_record.h"

#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]) + "/";

    SampleRecord record;
    record.name = "Büro <1> & \"2\" ]]>";
    record.flag = true;
    record.number = -5;
    record.bytes = QByteArray("\x00\x01\xfe\xff", 4);
    record.buffer = {1, 2, 3, 4, 5, 6, 7, 8};
    SampleRecord child;
    child.name = "child";
    child.children = {record};
    record.children = {child};

    SampleList list;
    list.items = {record, child, SampleRecord()};

    CXmlStore one;
    one.WriteChild("Root", record);
    CXmlStore two;
    two.WriteChild("DeviceList", list);
    const bool saved = one.Save(folder + "record.xml") && two.Save(folder + "list.xml") &&
                       CXmlStore().Save(folder + "declaration.xml");
    return saved ? 0 : 1;
}

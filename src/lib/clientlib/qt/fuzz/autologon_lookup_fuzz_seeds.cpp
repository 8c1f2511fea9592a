// Writes "AutoLogons.xml" files as the console writes them into the folder
// given, as the first inputs of the automatic log-on lookup's fuzz target.
#include "autologon_records.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string folder = std::string(argv[1]) + "/";
    auto older = autologon_records::device(autologon_records::kOlderModel, "4711 A", "older",
                                           {{"alice", "first"}, {"bob", "second", true, false}, {"alice", "third"}});
    auto z610 = autologon_records::device(kKeldModelZ610, "815 Z", "z610", {{"alice", "zed"}});
    auto unnumbered = autologon_records::device(kKeldModelP610, "", "none", {{"alice", "zero"}});
    const bool saved = autologon_records::save({older.get(), z610.get(), unnumbered.get()}, folder + "three.xml") &&
                       autologon_records::save({older.get()}, folder + "one.xml");
    return saved ? 0 : 1;
}

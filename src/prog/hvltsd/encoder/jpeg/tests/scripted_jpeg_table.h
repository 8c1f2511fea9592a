// A build-table entry whose compression produces as many bytes as a script
// says for the quality it was given, so the quality loop runs
// deterministically. Everything else comes from the real library entry.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "jpeg/jpeg_table.h"

struct JpegScript {
    std::function<size_t(int quality)> size_for_quality = [](int) { return size_t(1000); };
    bool fail_on_start = false;  // raise a library error from jpeg_start_compress
    std::vector<int> qualities;  // every quality set, in order
    unsigned rows_written = 0;   // rows handed to the library
};

// The entry reads the script installed for the lifetime of this object.
class ScriptedJpegTable {
public:
    explicit ScriptedJpegTable(JpegScript& script);
    ~ScriptedJpegTable();
    const hv_jpeg_table* Entry() const { return &entry_; }

private:
    hv_jpeg_table entry_;
};

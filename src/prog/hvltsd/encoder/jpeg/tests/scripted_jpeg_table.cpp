/*
 * Replaces five libjpeg calls in a copy of the current table entry with ones that record into a
 * script or behave as it says. The callbacks get no pointer to the script, so they share one
 * file-wide pointer, which the constructor sets and the destructor clears. Compression must
 * therefore run while the table object lives, and a quality must be set before the finish call,
 * which sizes its output by the last one.
 */
#include "scripted_jpeg_table.h"

#include <algorithm>
#include <cstring>

#include <jerror.h>

namespace {

JpegScript* active_script = nullptr;

void scripted_set_quality(j_compress_ptr, int quality, boolean) { active_script->qualities.push_back(quality); }

void scripted_start(j_compress_ptr info, boolean) {
    if (active_script->fail_on_start) {
        info->err->msg_code = JERR_BAD_STATE;
        info->err->msg_parm.i[0] = 0;
        (*info->err->error_exit)(reinterpret_cast<j_common_ptr>(info));
    }
    (*info->dest->init_destination)(info);
}

JDIMENSION scripted_scanlines(j_compress_ptr, JSAMPARRAY, JDIMENSION lines) {
    active_script->rows_written += lines;
    return lines;
}

JDIMENSION scripted_raw(j_compress_ptr, JSAMPIMAGE, JDIMENSION lines) {
    active_script->rows_written += lines;
    return lines;
}

void scripted_finish(j_compress_ptr info) {
    size_t left = active_script->size_for_quality(active_script->qualities.back());
    jpeg_destination_mgr* dest = info->dest;
    while (left > 0) {
        // A fresh buffer is asked for only while bytes remain: 1000 bytes through 400-byte buffers
        // go as 400, 400 and 200.
        if (dest->free_in_buffer == 0) (*dest->empty_output_buffer)(info);
        const size_t k = std::min(left, dest->free_in_buffer);
        std::memset(dest->next_output_byte, 0xAB, k);
        dest->next_output_byte += k;
        dest->free_in_buffer -= k;
        left -= k;
    }
    (*dest->term_destination)(info);
}

}  // namespace

ScriptedJpegTable::ScriptedJpegTable(JpegScript& script) : entry_(*jpeg_current()) {
    active_script = &script;
    entry_.jpeg_set_quality = scripted_set_quality;
    entry_.jpeg_start_compress = scripted_start;
    entry_.jpeg_write_scanlines = scripted_scanlines;
    entry_.jpeg_write_raw_data = scripted_raw;
    entry_.jpeg_finish_compress = scripted_finish;
    entry_.name = "scripted";
}

ScriptedJpegTable::~ScriptedJpegTable() { active_script = nullptr; }

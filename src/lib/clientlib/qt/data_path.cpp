/*
 * Joins folder and file name in a fixed buffer; a failed format yields an empty string.
 */
#include "clientlib/qt/data_path.h"

#include "sys/wformat.h"

QString make_data_path(const wchar_t* file_name, const char* folder) {
    wchar_t path[kDataPathCapacity];
    if (wformat(path, kDataPathCapacity, L"%s%ls", folder, file_name) < 0) return {};
    return QString::fromWCharArray(path);
}

// Where the console's data files (and the daemon's view of them) live.
#pragma once

#include <QString>

#include <cwchar>

// Root-only: the files hold enciphered passwords.
constexpr const char* kDataFolder = "/var/opt/halvermoot//";
constexpr int kDataPathCapacity = 256;  // wide characters, terminator included

// `folder` followed by `file_name`; empty when the path does not fit into
// kDataPathCapacity wide characters.
QString make_data_path(const wchar_t* file_name, const char* folder = kDataFolder);

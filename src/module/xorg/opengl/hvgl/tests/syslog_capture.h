// The lines the code under test hands to syslog(3), kept in the test
// process: this file's syslog replaces the C library's for the test binary.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> captured_syslog();
// Forgets every captured line. The capture lives as long as the process,
// which runs every case of the binary when it runs whole.
void clear_captured_syslog();
// How many captured lines contain `text`.
int captured_count(const std::string& text);

// The daemon keeps its texts in ISO-8859-1 while GLib's key files hold UTF-8:
// texts are converted where they cross into or out of a settings file.
#pragma once

#include <string>
#include <string_view>

std::string latin1_to_utf8(std::string_view latin1);
// Characters beyond ISO-8859-1 become '?'; the input must be valid UTF-8.
std::string utf8_to_latin1(std::string_view utf8);

#include "server_name.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

#include "config/config_file.h"

namespace {

// The first word, leading white space skipped; never more than the name can
// hold is read, however long the word.
std::string first_word(const std::string& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "re"), std::fclose);
    if (!file) return {};
    int c;
    while ((c = std::fgetc(file.get())) != EOF && std::isspace(c)) {
    }
    std::string word;
    while (c != EOF && !std::isspace(c) && word.size() < kServerNameMaxBytes) {
        word.push_back(static_cast<char>(c));
        c = std::fgetc(file.get());
    }
    return word;
}

// As the fixed-size field holds it: up to a zero byte, at most 64 bytes.
std::string as_name(std::string text) {
    if (text.find('\0') != std::string::npos) text.resize(text.find('\0'));
    if (text.size() > kServerNameMaxBytes) text.resize(kServerNameMaxBytes);
    return text;
}

std::string host_name() {
    char name[kServerNameMaxBytes + 1] = {};
    // Whatever it reports: a cut name still stands, name[64] stays zero.
    (void)gethostname(name, kServerNameMaxBytes);
    return name;
}

}  // namespace

std::string read_server_name(const std::string& config_path, const std::string& hostname_path) {
    std::string name = as_name(configFileKorrel(config_path).GetBootServerName());
    if (name.empty()) name = as_name(first_word(hostname_path));
    if (name.empty()) name = host_name();
    return name;
}

// The display number behind the notice socket's name, and the library's
// exported symbols.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "build_tree.h"
#include "gl_notify.h"

namespace {

// The row with brackets holds colons inside the host part, so a search from the front would stop
// too early. A missing string (-1) is told apart from one without digits (0), and 2147483648, one
// past the largest int, gives -1 instead of wrapping.
TEST(ParseDisplayNumber, DigitsAfterTheLastColon) {
    struct Row {
        const char* display;
        int number;
    };
    const Row rows[] = {
        {":3.0", 3},
        {":3", 3},
        {"localhost:10.0", 10},
        {"host2:5", 5},
        {"host2:5.1", 5},
        {"[::1]:7.0", 7},
        {"nodigits", 0},
        {":", 0},
        {"", 0},
        {nullptr, -1},
        {":2147483647", 2147483647},
        {":2147483648", -1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(parse_display_number(row.display), row.number) << (row.display ? row.display : "(unset)");
}

TEST(HvglLibrary, ExportsOnlyTheTwoHooks) {
    FILE* nm = popen(("nm -D --defined-only " + hvtest::BuildTreePath(HVGL_LIBRARY)).c_str(), "r");
    ASSERT_NE(nm, nullptr);
    std::set<std::string> exported;
    char line[512];
    while (std::fgets(line, sizeof line, nm)) {
        char type = 0;
        char name[400];
        // A defined symbol prints as value, type letter and name; the value is skipped, and 399
        // leaves room for the terminator in name.
        if (std::sscanf(line, "%*s %c %399s", &type, name) == 2) exported.insert(name);
    }
    // A nonzero status means nm itself failed, which would otherwise look like a library with no
    // exports.
    ASSERT_EQ(pclose(nm), 0);
    EXPECT_EQ(exported, (std::set<std::string>{"hv_TexImage2D", "hv_TexSubImage2D"}));
}

}  // namespace

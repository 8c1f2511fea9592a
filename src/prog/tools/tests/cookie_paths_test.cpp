/*
 * Pins down how a home folder is turned into the cookie and mark paths, including the length
 * limit, and how the home folder itself is chosen.
 */
#include "cookie_paths.h"

#include <gtest/gtest.h>

using hvpacook::form_cookie_paths;

TEST(CookiePaths, FormsTheThreePathsFromHome) {
    const auto paths = form_cookie_paths("/home/a b'\"$(touch x)");
    ASSERT_TRUE(paths);
    EXPECT_EQ(paths->old_cookie, "/home/a b'\"$(touch x)/.pulse-cookie");
    EXPECT_EQ(paths->new_cookie, "/home/a b'\"$(touch x)/.pulse/.pulse-cookie");
    EXPECT_EQ(paths->mark, "/home/a b'\"$(touch x)/.PULSE_ZOMBIE");
}

// The longest path is the new cookie's: home + 21 characters must fit 511.
TEST(CookiePaths, RefusesAHomeWhosePathsWouldBeCut) {
    const std::size_t suffix = std::string("/.pulse/.pulse-cookie").size();
    // The suffix has 21 characters, so with 511 available the longest accepted home has 490; one
    // of 491 is refused as a whole.
    const std::size_t longest_home = hvpacook::kPathBufferSize - 1 - suffix;
    struct Case {
        std::size_t home_length;
        bool fits;
    } cases[] = {{longest_home, true}, {longest_home + 1, false}, {4096, false}};
    for (const Case& c : cases) {
        const std::string home = "/" + std::string(c.home_length - 1, 'h');
        EXPECT_EQ(form_cookie_paths(home).has_value(), c.fits) << c.home_length;
    }
    EXPECT_FALSE(form_cookie_paths(""));
}

TEST(CookiePaths, HomeVariableWinsElseThePasswordEntry) {
    EXPECT_EQ(hvpacook::resolve_home("/some/where"), "/some/where");
    const auto fallback = hvpacook::resolve_home(nullptr);
    ASSERT_TRUE(fallback);
    EXPECT_FALSE(fallback->empty());
    // An empty HOME counts as unset: both calls must give the same password entry.
    EXPECT_EQ(hvpacook::resolve_home(""), fallback);
}

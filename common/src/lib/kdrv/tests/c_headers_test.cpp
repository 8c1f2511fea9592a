// The segment layout as a C compiler sees it must match the C++ view.
#include <gtest/gtest.h>

#include <cstddef>

extern "C" size_t c_view_of_header_size(void);

namespace {

TEST(CHeaders, SeeTheSameLayout) { EXPECT_EQ(c_view_of_header_size(), 900u); }

}  // namespace

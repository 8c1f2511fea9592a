#include "bus_call.h"

#include <gtest/gtest.h>

namespace {

TEST(TextBytes, APasswordTravelsFromTheCallersBufferWithoutACopy) {
    const uint16_t units[] = {'p', 'w'};
    WideBuffer password(units, 2);
    const QByteArray bytes = text_bytes(&password);
    EXPECT_EQ(bytes.constData(), reinterpret_cast<const char*>(password.Data()));
    EXPECT_EQ(bytes, QByteArray("p\0w\0", 4));
}

TEST(OutBytes, TellsAnAnsweredArrayFromOneThatNeverCame) {
    OutBytes untouched;
    EXPECT_FALSE(untouched.Arrived());
    EXPECT_TRUE(untouched.Bytes().empty());

    // An empty array that arrived is an answer too.
    OutBytes empty;
    empty.Ref() = QByteArray();
    EXPECT_TRUE(empty.Arrived());
    EXPECT_TRUE(empty.Bytes().empty());

    OutBytes answered;
    answered.Ref() = QByteArray("\x01\x02", 2);
    ASSERT_TRUE(answered.Arrived());
    EXPECT_EQ(answered.Bytes().size(), 2u);
}

}  // namespace

// One case that passes and one that fails, so that the harness can show a
// failing case failing its test and named in the output.
#include <gtest/gtest.h>

TEST(Harness, PassesBeforeTheFailure)
{
    EXPECT_EQ(2, 1 + 1);
}

TEST(Harness, FailsOnPurpose)
{
    ADD_FAILURE() << "this case fails on purpose";
}

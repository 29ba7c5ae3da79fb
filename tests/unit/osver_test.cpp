#include <gtest/gtest.h>
#include "osver.h"
TEST(Smoke, Builds) { EXPECT_EQ(1, 1); }

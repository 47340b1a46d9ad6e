/*
 * Checks that a COM scope on POSIX reports itself uninitialised.
 */
#include "os/com.h"

#include <gtest/gtest.h>

namespace halvo::os {
namespace {

TEST(PosixCom, ScopeHasNothingToBalance) {
  const ComScope scope;
  EXPECT_FALSE(scope.Initialized());
}

}  // namespace
}  // namespace halvo::os

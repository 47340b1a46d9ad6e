/*
 * Checks that a failed load leaves a reason naming both the file and the cause.
 */
#include "os/load_failure.h"

#include <gtest/gtest.h>

#include "os/dynamic_library.h"

namespace halvo::os {
namespace {

TEST(LoadFailure, GivesTheLoadersReason) {
  const DynamicLibrary library = DynamicLibrary::LoadFromPath("/nonexistent/halvo-none.so");
  ASSERT_FALSE(library.IsLoaded());
  // Read before any other loader call, which could replace or clear the pending message.
  const std::string reason = LastLoadFailure();
  EXPECT_NE(reason.find("/nonexistent/halvo-none.so"), std::string::npos) << reason;
  EXPECT_NE(reason.find("No such file"), std::string::npos) << reason;
}

}  // namespace
}  // namespace halvo::os

/*
 * Loads a real system library by its bare name, and checks that missing libraries come back
 * unloaded.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "os/dynamic_library.h"

namespace halvo::os {
namespace {

TEST(PosixDynamicLibrary, FindsSystemLibrariesByName) {
  // With a null folder, only LD_LIBRARY_PATH and the system's folders are searched.
  const DynamicLibrary math = DynamicLibrary::LoadFromFolderOrSystem(nullptr, "libm.so.6");
  ASSERT_TRUE(math.IsLoaded());
  const auto cosine = math.FindFunction<double (*)(double)>("cos");
  ASSERT_NE(cosine, nullptr);
  EXPECT_EQ(cosine(0.0), 1.0);

  char name[4096];
  ASSERT_TRUE(ModuleFileName(math.Module(), name, sizeof name));
  EXPECT_EQ(name[0], '/');
  EXPECT_NE(std::string(name).find("libm"), std::string::npos);
}

TEST(PosixDynamicLibrary, MissingLibraryIsNotLoaded) {
  // A missing folder does not end the search: the system's folders are still tried, and none may
  // hold this name.
  EXPECT_FALSE(
      DynamicLibrary::LoadFromFolderOrSystem("/nonexistent", "libhalvo_none.so").IsLoaded());
  EXPECT_FALSE(DynamicLibrary::LoadFromPath("/nonexistent/libhalvo_none.so").IsLoaded());
}

}  // namespace
}  // namespace halvo::os

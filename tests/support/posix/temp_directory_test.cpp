// The folder is the user's alone from the moment it exists, whatever the user's umask.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/temp_directory.h"

namespace halvo::testing {
namespace {

TEST(PosixTempDirectory, OnlyTheUserMayEnterTheFolder) {
  const mode_t previous = ::umask(0);  // what the user lets others have does not matter
  const TempDirectory folder("halvo-support-mode");
  ::umask(previous);
  struct stat info {};
  ASSERT_EQ(::lstat(folder.Path().c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_EQ(info.st_uid, ::geteuid());
}

}  // namespace
}  // namespace halvo::testing

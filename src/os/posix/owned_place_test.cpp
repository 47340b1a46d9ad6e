// A device root is taken on the path its links lead to, and only when it and every folder above
// it are owned: the same whether the path names the folder plainly or through links and "..".
#include "os/posix/owned_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "os/device_interface.h"
#include "support/temp_directory.h"

namespace halvo::os::posix {
namespace {

TEST(OwnedPlace, APlainPathALinkAndDotDotPartsLeadToTheSameCheckedFolder) {
  const halvo::testing::TempDirectory folder("halvo-owned");
  const std::string temp = folder.Path().string();
  const std::string root = temp + "/devices";
  ASSERT_EQ(::mkdir(root.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((temp + "/other").c_str(), 0700), 0);
  ASSERT_EQ(::symlink(root.c_str(), (temp + "/link").c_str()), 0);
  for (const std::string& path : {root, temp + "/link", temp + "/other/../devices", root + "/"}) {
    std::string canonical;
    std::string reason;
    EXPECT_EQ(ResolveOwnedFolder(path, geteuid(), &canonical, &reason), kErrorSuccess)
        << path << ": " << reason;
    EXPECT_EQ(canonical, root) << path;
  }
}

TEST(OwnedPlace, AFolderOthersMayWriteToIsRefusedOnEveryPathToIt) {
  const halvo::testing::TempDirectory folder("halvo-owned");
  const std::string temp = folder.Path().string();
  const std::string open = temp + "/open";
  const std::string root = open + "/devices";
  ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(root.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(open.c_str(), 0777), 0);  // not sticky: others may replace what is in it
  ASSERT_EQ(::symlink(root.c_str(), (temp + "/link").c_str()), 0);
  for (const std::string& path : {root, temp + "/link"}) {
    std::string canonical;
    std::string reason;
    EXPECT_EQ(ResolveOwnedFolder(path, geteuid(), &canonical, &reason), kErrorAccessDenied) << path;
    EXPECT_EQ(reason, "\"" + open + "\" is writable by others") << path;
    EXPECT_TRUE(canonical.empty()) << path;
  }
  ASSERT_EQ(::chmod(root.c_str(), 0770), 0);
  std::string canonical;
  std::string reason;
  EXPECT_EQ(ResolveOwnedFolder(root, geteuid(), &canonical, &reason), kErrorAccessDenied);
  EXPECT_EQ(reason, "\"" + root + "\" is writable by others");
}

TEST(OwnedPlace, AMissingFolderOrAFileIsNoFolder) {
  const halvo::testing::TempDirectory folder("halvo-owned");
  const std::string temp = folder.Path().string();
  const std::string file = temp + "/file";
  ASSERT_EQ(::close(::creat(file.c_str(), 0600)), 0);
  std::string canonical;
  std::string reason;
  EXPECT_EQ(ResolveOwnedFolder(temp + "/missing", geteuid(), &canonical, &reason),
            kErrorFileNotFound);
  EXPECT_EQ(ResolveOwnedFolder(file, geteuid(), &canonical, &reason), kErrorAccessDenied);
  EXPECT_EQ(reason, "\"" + file + "\" is not a folder");
  EXPECT_EQ(ResolveOwnedFolder(file + "/below", geteuid(), &canonical, &reason),
            kErrorFileNotFound);
}

// The folders are checked for the user the caller names: this user's own folder is refused for
// any other user, whatever the process's effective user.
TEST(OwnedPlace, TheFoldersAreCheckedForTheUserTheCallerNames) {
  const halvo::testing::TempDirectory folder("halvo-owned");
  const std::string temp = folder.Path().string();
  const std::string root = temp + "/devices";
  ASSERT_EQ(::mkdir(root.c_str(), 0700), 0);
  const uid_t other = geteuid() + 1;
  std::string canonical;
  std::string reason;
  EXPECT_EQ(ResolveOwnedFolder(root, other, &canonical, &reason), kErrorAccessDenied);
  EXPECT_EQ(reason, "\"" + root + "\" belongs to user " + std::to_string(geteuid()));
  EXPECT_TRUE(canonical.empty());
  EXPECT_EQ(ResolveOwnedFolder(root, geteuid(), &canonical, &reason), kErrorSuccess) << reason;
}

}  // namespace
}  // namespace halvo::os::posix

/*
 * Checks on the real file system that a TempDirectory makes a folder of its own, names it after
 * the prefix, writes files exactly and takes everything away at the end of its scope.
 */
#include "support/temp_directory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace halvo::testing {
namespace {

namespace fs = std::filesystem;

TEST(TempDirectory, FreshFolderRemovedWithItsFiles) {
  // Outlives the block, so that the path can still be checked after the folder object is gone.
  fs::path kept;
  {
    const TempDirectory folder;
    kept = folder.Path();
    ASSERT_TRUE(fs::is_directory(kept));
    EXPECT_TRUE(fs::is_empty(kept));
    // The explicit length keeps the zero byte and what follows it; a plain literal would end after
    // "x".
    const fs::path file = folder.WriteFile("a.reg", std::string("x\0y", 3));
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string("x\0y", 3));
    // Nested folders that WriteFile did not make have to go as well, so the removal must be
    // recursive.
    fs::create_directories(kept / "sub" / "deeper");
  }
  EXPECT_FALSE(fs::exists(kept));
}

TEST(TempDirectory, EachFolderIsItsOwn) {
  const TempDirectory first;
  const TempDirectory second;
  EXPECT_NE(first.Path(), second.Path());
  EXPECT_TRUE(first.Path().string().starts_with(fs::temp_directory_path().string()));
}

TEST(TempDirectory, TheNameStartsWithThePrefix) {
  const TempDirectory plain;
  const TempDirectory named("halvo-support-prefix");
  EXPECT_TRUE(plain.Path().filename().string().starts_with("halvo-test-")) << plain.Path();
  EXPECT_TRUE(named.Path().filename().string().starts_with("halvo-support-prefix-"))
      << named.Path();
  EXPECT_EQ(named.Path().parent_path(), plain.Path().parent_path());
}

// A name longer than any file system takes: the folder cannot be made, whoever runs the test.
TEST(TempDirectory, AFolderThatCannotBeMadeThrows) {
  EXPECT_THROW(TempDirectory(std::string(300, 'x')), std::runtime_error);
}

TEST(TempDirectory, WritingReplacesTheFile) {
  const TempDirectory folder;
  (void)folder.WriteFile("f", "long contents");
  const fs::path file = folder.WriteFile("f", "short");
  // The earlier contents had 13 bytes; a size of 5 shows that nothing of them remains.
  EXPECT_EQ(fs::file_size(file), 5u);
  // WriteFile does not create the folder "missing", so opening the file fails.
  EXPECT_THROW((void)folder.WriteFile("missing/f", "x"), std::runtime_error);
}

}  // namespace
}  // namespace halvo::testing

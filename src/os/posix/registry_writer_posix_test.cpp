/*
 * Tests that write binary values into a registry file and check the outcome through a reopened
 * key, the raw text, and the mode and neighbours of the file. Each test has a folder of its own,
 * and the environment variable names a file in it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "os/registry.h"
#include "os/registry_writer.h"
#include "support/temp_directory.h"

namespace halvo::os {
namespace {

// A private folder and HALVO_REGISTRY pointing at a file in it, for one test.
class StoreFile : public ::testing::Test {
 protected:
  // Does not create the file: a test that needs one calls Write first.
  void SetUp() override {
    path_ = folder_.Path() / "halvo.reg";
    setenv(kRegistryFileVariable, path_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv(kRegistryFileVariable);
    // Some tests take the write permission away; the folder's removal needs it back.
    std::filesystem::permissions(folder_.Path(), std::filesystem::perms::owner_all);
  }
  std::string Contents() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void Write(const std::string& text) const { std::ofstream(path_, std::ios::binary) << text; }

  const halvo::testing::TempDirectory folder_{"halvo-regwrite"};
  std::filesystem::path path_;
};

// Little-endian bytes of the double 0xC039000000000000: the sign is set, the exponent gives 16 and
// the fraction 1.5625, so the value is -25.0.
const std::vector<RegBinaryValue> kValues = {{u"Param3", {0, 0, 0, 0, 0, 0, 0x39, 0xc0}}};

TEST_F(StoreFile, WritesValuesTheRegistryReadsBack) {
  Write(
      "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvo Audio\\Orvasonic\\General]\n"
      "\"Debug\"=dword:00000007\n");
  // Differs from the mode of a new file, 0644, and from the 0600 of mkstemp, so finding it
  // afterwards shows that it was carried over.
  chmod(path_.c_str(), 0640);
  const RegistryWriteResult result = WriteLocalMachineBinaryValues(kGeneralKey, kValues);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.where, path_.string());
  const RegistryKey key = RegistryKey::OpenLocalMachine(kGeneralKey);
  double value = 0;
  uint32_t size = sizeof value;
  RegType type = RegType::None;
  ASSERT_TRUE(key.QueryValue(u"Param3", &value, &size, &type));
  EXPECT_EQ(type, RegType::Binary);
  EXPECT_EQ(value, -25.0);
  uint32_t debug = 0;
  size = sizeof debug;
  ASSERT_TRUE(key.QueryValue(u"Debug", &debug, &size, &type));
  EXPECT_EQ(debug, 7u);
  struct stat info {};
  ASSERT_EQ(stat(path_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  // One entry means that no temporary file stayed behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.Path()), {}), 1);
}

TEST_F(StoreFile, CreatesAMissingFile) {
  ASSERT_TRUE(WriteLocalMachineBinaryValues(kGeneralKey, kValues).ok);
  EXPECT_NE(Contents().find("\"Param3\"=hex:00,00,00,00,00,00,39,c0"), std::string::npos);
}

TEST_F(StoreFile, AFailureLeavesTheFileAsItWas) {
  const std::string before = "REGEDIT4\n\n; mine\n";
  Write(before);
  // Without write permission on the folder no temporary file can be made in it, although the
  // registry file itself stays writable.
  std::filesystem::permissions(
      folder_.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // Root passes permission checks, so the write would succeed there and the test would prove
  // nothing.
  if (access(folder_.Path().c_str(), W_OK) == 0)
    GTEST_SKIP() << "running with rights to every folder";
  const RegistryWriteResult result = WriteLocalMachineBinaryValues(kGeneralKey, kValues);
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.error.find(path_.string()), std::string::npos) << result.error;
  EXPECT_EQ(Contents(), before);
}

TEST_F(StoreFile, RefusesAFileThatIsNoRegistryFile) {
  Write("not a registry\n");
  const RegistryWriteResult result = WriteLocalMachineBinaryValues(kGeneralKey, kValues);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(Contents(), "not a registry\n");
}

}  // namespace
}  // namespace halvo::os

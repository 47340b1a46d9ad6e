#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "os/registry.h"
#include "os/registry_file.h"

namespace halvo::os {
namespace {

namespace fs = std::filesystem;

const std::string kFixture =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvo Audio\\Orvasonic\\General]\r\n"
    "\"Debug\"=dword:00000007\r\n"
    "\"OrvasonicOptions\"=dword:00002000\r\n"
    "\"Param2\"=hex:00,00,00,00,00,00,e0,3f\r\n"
    "\"Param3\"=hex:00,00,00,00,00,00,e0,3f,00\r\n"
    "\"Param4\"=hex:00,00,f0,3f\r\n"
    "\"Name\"=\"Orvasonic\"\r\n"
    "\"Big\"=hex(b):01,02,03,04,05,06,07,08\r\n";

// The store file of each test, named by HALVO_REGISTRY while the test runs.
class PosixRegistryStore : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/halvo-registry-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    store_ = folder_ / "halvo.reg";
    Write(kFixture);
    ASSERT_EQ(setenv(kRegistryFileVariable, store_.c_str(), 1), 0);
  }
  void TearDown() override {
    unsetenv(kRegistryFileVariable);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  void Write(const std::string& text) const {
    std::ofstream(store_, std::ios::binary | std::ios::trunc) << text;
  }

  fs::path folder_;
  fs::path store_;
};

TEST_F(PosixRegistryStore, ReadsTheGeneralKey) {
  const RegistryKey key = RegistryKey::OpenLocalMachine(kGeneralKey);
  ASSERT_TRUE(key.IsOpen());
  uint32_t level = 0;
  uint32_t size = sizeof level;
  RegType type = RegType::None;
  ASSERT_TRUE(key.QueryValue(u"Debug", &level, &size, &type));
  EXPECT_EQ(level, 7u);
  EXPECT_EQ(type, RegType::Dword);
  EXPECT_EQ(size, 4u);
}

TEST_F(PosixRegistryStore, EightByteBufferTakesADoubleAndRefusesNineBytes) {
  const RegistryKey key = RegistryKey::OpenLocalMachine(kGeneralKey, true);
  double value = 0.0;
  uint32_t size = sizeof value;
  RegType type = RegType::None;
  ASSERT_TRUE(key.QueryValue(u"param2", &value, &size, &type));
  EXPECT_EQ(value, 0.5);
  EXPECT_EQ(type, RegType::Binary);

  value = 0.0;
  size = sizeof value;
  EXPECT_FALSE(key.QueryValue(u"Param3", &value, &size, &type));
  EXPECT_EQ(size, 9u);
  EXPECT_EQ(value, 0.0) << "the store writes nothing into a buffer it refuses";

  // Four bytes fill the low-order half of the double; the rest stays as the caller left it.
  size = sizeof value;
  ASSERT_TRUE(key.QueryValue(u"Param4", &value, &size, &type));
  EXPECT_EQ(size, 4u);
  uint8_t bytes[8];
  std::memcpy(bytes, &value, sizeof bytes);
  EXPECT_EQ(bytes[2], 0xF0);
  EXPECT_EQ(bytes[3], 0x3F);
  EXPECT_EQ(bytes[7], 0x00);
}

TEST_F(PosixRegistryStore, StringsCarryTheirTerminator) {
  const RegistryKey key = RegistryKey::OpenLocalMachine(kGeneralKey);
  char16_t text[16] = {};
  uint32_t size = sizeof text;
  RegType type = RegType::None;
  ASSERT_TRUE(key.QueryValue(u"Name", text, &size, &type));
  EXPECT_EQ(type, RegType::String);
  EXPECT_EQ(size, sizeof(u"Orvasonic"));
  EXPECT_EQ(std::u16string(text), u"Orvasonic");
}

TEST_F(PosixRegistryStore, FourByteBufferRefusesAQword) {
  const RegistryKey key = RegistryKey::OpenLocalMachine(kGeneralKey);
  uint32_t options = 0;
  uint32_t size = sizeof options;
  RegType type = RegType::None;
  EXPECT_FALSE(key.QueryValue(u"Big", &options, &size, &type));
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(type, RegType::Qword);
}

TEST_F(PosixRegistryStore, ChangesTakeEffectAtTheNextOpen) {
  const RegistryKey before = RegistryKey::OpenLocalMachine(kGeneralKey);
  Write(
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvo Audio\\Orvasonic\\General]\r\n"
      "\"Debug\"=dword:00000003\r\n");
  uint32_t level = 0;
  uint32_t size = sizeof level;
  ASSERT_TRUE(before.QueryValue(u"Debug", &level, &size, nullptr));
  EXPECT_EQ(level, 7u) << "an open key keeps what it was opened with";

  const RegistryKey after = RegistryKey::OpenLocalMachine(kGeneralKey);
  size = sizeof level;
  ASSERT_TRUE(after.QueryValue(u"Debug", &level, &size, nullptr));
  EXPECT_EQ(level, 3u);
  EXPECT_FALSE(after.QueryValue(u"Name", nullptr, nullptr, nullptr));
}

TEST_F(PosixRegistryStore, KeysOfTheFileOnlyOpen) {
  EXPECT_TRUE(RegistryKey::OpenLocalMachine(u"software\\halvo audio").IsOpen());
  EXPECT_TRUE(RegistryKey::OpenLocalMachine(nullptr).IsOpen()) << "the root";
  EXPECT_FALSE(RegistryKey::OpenLocalMachine(u"SOFTWARE\\Halvo Audio\\Other").IsOpen());
}

TEST_F(PosixRegistryStore, UnusableFilesOpenNoKey) {
  const struct {
    const char* what;
    fs::path path;
  } unusable[] = {
      {"missing file", folder_ / "missing.reg"},
      {"missing folder", folder_ / "missing" / "halvo.reg"},
      {"a folder", folder_},
      {"a character device", "/dev/zero"},
  };
  for (const auto& u : unusable) {
    ASSERT_EQ(setenv(kRegistryFileVariable, u.path.c_str(), 1), 0);
    EXPECT_FALSE(RegistryKey::OpenLocalMachine(kGeneralKey).IsOpen()) << u.what;
  }
}

TEST_F(PosixRegistryStore, FileAboveTheBoundOpensNoKey) {
  std::string text = kFixture;
  text.resize(kMaxRegFileBytes + 1, ';');
  Write(text);
  EXPECT_FALSE(RegistryKey::OpenLocalMachine(kGeneralKey).IsOpen());
}

TEST_F(PosixRegistryStore, EmptyVariableMeansTheDefaultFile) {
  ASSERT_EQ(setenv(kRegistryFileVariable, "", 1), 0);
  const bool defaultHasKey = fs::exists(kDefaultRegistryFile);
  if (!defaultHasKey) {
    EXPECT_FALSE(RegistryKey::OpenLocalMachine(kGeneralKey).IsOpen());
  }
}

}  // namespace
}  // namespace halvo::os

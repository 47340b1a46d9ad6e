// CHalvoFX on its own: what Load resolves and from where, what Open, RegisterFile and Close pass
// on, and what it releases. The modules it loads are the substitute shell (all 40 names) and the
// fake shells (a few names, every call recorded).
#include "Platform/CEmbedded/Application/OrvasonicIntelHaswell/HalvoFX.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "presets_support.h"
#include "support/temp_directory.h"

namespace halvo::presets {
namespace {

using ::testing::IsEmpty;

TEST(CHalvoFXTest, HoldsNothingAtFirst) {
  const CHalvoFX shell;
  EXPECT_FALSE(shell.IsLoaded());
  EXPECT_EQ(shell.Instance(), 0u);
  EXPECT_STREQ(shell.ModuleName(), "");
  for (size_t position = 0; position < CHalvoFX::kFunctionCount; ++position) {
    EXPECT_EQ(shell.Function(position), nullptr) << position;
  }
  EXPECT_EQ(shell.Function(CHalvoFX::kFunctionCount), nullptr);
}

// Each slot holds the module's function of the name at its position in the table.
TEST(CHalvoFXTest, LoadResolvesTheTableInOrder) {
  const std::filesystem::path builtShell = BuiltShell();
  const std::string folder = Narrow(builtShell.parent_path());
  CHalvoFX shell;
  ASSERT_TRUE(shell.Load(kShellFileName, folder.c_str()));
  EXPECT_STREQ(shell.ModuleName(), kShellFileName);
  const LoadedModule same(builtShell);
  for (size_t position = 0; position < CHalvoFX::kFunctionCount; ++position) {
    SCOPED_TRACE(CHalvoFX::kFunctionNames[position]);
    EXPECT_NE(shell.Function(position), nullptr);
    EXPECT_EQ(shell.Function(position),
              same.Find<os::ProcAddress>(CHalvoFX::kFunctionNames[position]));
  }
}

TEST(CHalvoFXTest, MissingNamesLeaveTheirSlotsNull) {
  const halvo::testing::TempDirectory folder;
  const FakeShellCopy fake(folder.Path(), "fake_shell_without_register");
  CHalvoFX shell;
  ASSERT_TRUE(shell.Load(kShellFileName, Narrow(folder.Path()).c_str()));
  for (size_t position = 0; position < CHalvoFX::kFunctionCount; ++position) {
    const bool present = position == CHalvoFX::kInitialize || position == CHalvoFX::kUninitialize;
    EXPECT_EQ(shell.Function(position) != nullptr, present) << CHalvoFX::kFunctionNames[position];
  }
  EXPECT_TRUE(shell.Open("text", 0));
  EXPECT_FALSE(shell.RegisterFile("x.preset", nullptr));
  EXPECT_EQ(fake.Calls(), "I");
}

TEST(CHalvoFXTest, LoadRefusesNamesItCannotTakeWhole) {
  const halvo::testing::TempDirectory folder;
  const std::string longest(CHalvoFX::kModuleNameBytes - 1, 'n');
  const std::string tooLong(CHalvoFX::kModuleNameBytes, 'n');
  const std::string withFolder = "sub/" + std::string(kShellFileName);
  const struct {
    const char* what;
    const char* name;
    const char* heldAfter;
  } cases[] = {
      {"null, nothing held", nullptr, ""},
      {"empty, nothing held", "", ""},
      {"one byte too long", tooLong.c_str(), ""},
      {"a folder part", withFolder.c_str(), withFolder.c_str()},
      {"not there", "no-such-shell-module", "no-such-shell-module"},
      {"longest, not there", longest.c_str(), longest.c_str()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CHalvoFX shell;
    EXPECT_FALSE(shell.Load(c.name, Narrow(folder.Path()).c_str()));
    EXPECT_FALSE(shell.IsLoaded());
    EXPECT_STREQ(shell.ModuleName(), c.heldAfter);
  }
}

// Open passes the text, the number and the module name; RegisterFile the instance, both texts and
// no flags; the instance is closed once, by Close or at the latest by the destructor, and a second
// Load closes the first module's instance before it releases the module.
TEST(CHalvoFXTest, CallsCarryTheirArgumentsAndCloseOnce) {
  const halvo::testing::TempDirectory folder;
  const FakeShellCopy fake(folder.Path(), "fake_shell_accepts");
  const std::string folderName = Narrow(folder.Path());
  {
    CHalvoFX shell;
    ASSERT_TRUE(shell.Load(kShellFileName, folderName.c_str()));
    EXPECT_FALSE(shell.RegisterFile("x.preset", nullptr));  // no instance yet
    ASSERT_TRUE(shell.Open("ExternalModule;lib", 9));
    EXPECT_EQ(shell.Instance(), kFakeShellInstance);
    EXPECT_TRUE(shell.RegisterFile("x.preset", "Late"));
    shell.Close();
    shell.Close();
    EXPECT_EQ(shell.Instance(), 0u);
    ASSERT_TRUE(shell.Open("again", 0));
    ASSERT_TRUE(shell.Load(nullptr, folderName.c_str()));  // the module name held
    ASSERT_TRUE(shell.Open("third", 0));
  }
  EXPECT_EQ(fake.Calls(), "IRUIUIU");
  const FakeShellRecord& record = fake.Record();
  EXPECT_STREQ(record.initText.text, "third");
  EXPECT_STREQ(record.initModuleName.text, kShellFileName);
  EXPECT_EQ(record.registerInstance, kFakeShellInstance);
  EXPECT_STREQ(record.registerFile.text, "x.preset");
  EXPECT_STREQ(record.registerSecond.text, "Late");
  EXPECT_EQ(record.registerFlags, 0u);
  EXPECT_EQ(record.uninitializeInstance, kFakeShellInstance);
}

TEST(CHalvoFXTest, NoInstanceIsNeverClosed) {
  const halvo::testing::TempDirectory folder;
  const FakeShellCopy fake(folder.Path(), "fake_shell_no_instance");
  {
    CHalvoFX shell;
    ASSERT_TRUE(shell.Load(kShellFileName, Narrow(folder.Path()).c_str()));
    EXPECT_FALSE(shell.Open("text", 0));
    EXPECT_FALSE(shell.RegisterFile("x.preset", nullptr));
  }
  EXPECT_EQ(fake.Calls(), "I");
}

}  // namespace
}  // namespace halvo::presets

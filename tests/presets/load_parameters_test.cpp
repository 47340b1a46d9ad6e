// LoadParametersFromFile against purpose-built fake shells: the calls it makes, in order and with
// their arguments, its results, and where it looks for the shell. Each test copies the control
// library into a folder of its own and puts a fake beside it under the shell's file name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "presets_support.h"
#include "support/temp_directory.h"

namespace halvo::presets {
namespace {

using ::testing::IsEmpty;
using ::testing::StartsWith;

constexpr int32_t kOk = HALVOFX_S_OK;
constexpr int32_t kFail = HALVOFX_E_FAIL;
constexpr char kExternalModule[] = "ExternalModule;";
// The library reads its own file name into this many bytes, terminator included.
constexpr size_t kOwnFileNameBytes = 260;

class LoadParametersTest : public ::testing::Test {
 protected:
  const std::filesystem::path& Folder() const { return m_Folder.Path(); }

  halvo::testing::TempDirectory m_Folder;
};

TEST_F(LoadParametersTest, WithoutAShellTheResultIsFailure) {
  const LibraryCopy library(Folder());
  EXPECT_EQ(library.Load(u"x.preset", 0, nullptr), kFail);
}

// The shell's answer decides the result; either way the instance it gave is closed exactly once,
// after the file was handed over with the texts converted and no flags.
TEST_F(LoadParametersTest, RegisterFileAnswerDecidesTheResult) {
  const struct {
    const char* fake;
    int32_t result;
  } cases[] = {{"fake_shell_accepts", kOk}, {"fake_shell_refuses", kFail}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fake);
    const halvo::testing::TempDirectory folder;
    const LibraryCopy library(folder.Path());
    const FakeShellCopy shell(folder.Path(), c.fake);
    EXPECT_EQ(library.Load(u"presets/evening.preset", 7, u"Late"), c.result);
    const FakeShellRecord& record = shell.Record();
    EXPECT_EQ(shell.Calls(), "IRU");
    EXPECT_FALSE(record.initText.isNull);
    EXPECT_EQ(std::string(record.initText.text), kExternalModule + Narrow(library.File()));
    EXPECT_EQ(record.initNumber, 0u);
    EXPECT_EQ(std::string(record.initModuleName.text), kShellFileName);
    EXPECT_EQ(record.registerInstance, kFakeShellInstance);
    EXPECT_EQ(std::string(record.registerFile.text), "presets/evening.preset");
    EXPECT_EQ(std::string(record.registerSecond.text), "Late");
    EXPECT_EQ(record.registerFlags, 0u);
    EXPECT_EQ(record.uninitializeInstance, kFakeShellInstance);
  }
}

TEST_F(LoadParametersTest, NoInstanceMeansNothingMoreIsCalled) {
  const LibraryCopy library(Folder());
  const FakeShellCopy shell(Folder(), "fake_shell_no_instance");
  EXPECT_EQ(library.Load(u"x.preset", 0, nullptr), kFail);
  EXPECT_EQ(shell.Calls(), "I");
}

// A shell lacking a function is still loaded; what it cannot do fails, and an instance it gave is
// closed all the same.
TEST_F(LoadParametersTest, MissingFunctionsFail) {
  const struct {
    const char* fake;
    const char* calls;
  } cases[] = {{"fake_shell_without_register", "IU"}, {"fake_shell_without_initialize", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fake);
    const halvo::testing::TempDirectory folder;
    const LibraryCopy library(folder.Path());
    const FakeShellCopy shell(folder.Path(), c.fake);
    EXPECT_EQ(library.Load(u"x.preset", 0, nullptr), kFail);
    EXPECT_EQ(shell.Calls(), c.calls);
  }
}

TEST_F(LoadParametersTest, NullTextsReachTheShellAsNull) {
  const LibraryCopy library(Folder());
  const FakeShellCopy shell(Folder(), "fake_shell_accepts");
  EXPECT_EQ(library.Load(nullptr, 4294967295u, nullptr), kOk);
  EXPECT_EQ(shell.Calls(), "IRU");
  EXPECT_TRUE(shell.Record().registerFile.isNull);
  EXPECT_TRUE(shell.Record().registerSecond.isNull);
  EXPECT_EQ(shell.Record().initNumber, 0u);  // the number is only traced
}

// Texts arrive in the ANSI code page (UTF-8 on POSIX, where one UTF-16 unit may take three bytes,
// so the narrow text is sized by the converter and not by a rule of thumb); an empty text stays
// an empty text.
TEST_F(LoadParametersTest, TextsArriveInTheAnsiCodePage) {
  const std::u16string texts[] = {u"Kl\u00e4nge/\u97f3\u697d\u97f3\u697d.preset", u""};
  for (const std::u16string& text : texts) {
    const halvo::testing::TempDirectory folder;
    const LibraryCopy library(folder.Path());
    const FakeShellCopy shell(folder.Path(), "fake_shell_accepts");
    EXPECT_EQ(library.Load(text.c_str(), 0, text.c_str()), kOk);
    const std::string narrow = Narrow(std::filesystem::path(text));
    EXPECT_FALSE(shell.Record().registerFile.isNull);
    EXPECT_EQ(std::string(shell.Record().registerFile.text), narrow);
    EXPECT_EQ(std::string(shell.Record().registerSecond.text), narrow);
  }
}

// The shell is looked for beside the library and in the system's own places only: a shell in the
// current folder or along PATH is never loaded.
TEST_F(LoadParametersTest, ShellIsNotTakenFromTheCurrentFolderOrPath) {
  const halvo::testing::TempDirectory elsewhere;
  const LibraryCopy library(Folder());
  {
    const FakeShellCopy planted(elsewhere.Path(), "fake_shell_accepts");
  }  // not held: a shell already loaded would be found by its name alone
  const ScopedCurrentFolder current(elsewhere.Path());
  const ScopedVariable path("PATH", Narrow(elsewhere.Path()));
  EXPECT_EQ(library.Load(u"x.preset", 0, nullptr), kFail);
}

// The library's own file name fills the shell's text whole or not at all: one that does not fit
// its buffer fails the call before the shell is asked for anything, never cut into another path.
TEST_F(LoadParametersTest, OwnFileNameIsNeverCut) {
  const size_t fixedLength = Narrow(Folder() / "d" / kLibraryFileName).size() - 1;
  for (const size_t length : {kOwnFileNameBytes - 1, kOwnFileNameBytes}) {
    SCOPED_TRACE(length);
    ASSERT_LT(fixedLength, length);
    const std::filesystem::path folder =
        Folder() / std::string(length - fixedLength, length == kOwnFileNameBytes ? 'b' : 'a');
    std::filesystem::create_directory(folder);
    std::unique_ptr<LibraryCopy> library;
    try {
      library = std::make_unique<LibraryCopy>(folder);
    } catch (const std::exception& error) {
      GTEST_SKIP() << "the system cannot load a library from a path of " << length
                   << " characters: " << error.what();
    }
    ASSERT_EQ(Narrow(library->File()).size(), length);
    const FakeShellCopy shell(folder, "fake_shell_accepts");
    if (length < kOwnFileNameBytes) {
      EXPECT_EQ(library->Load(u"x.preset", 0, nullptr), kOk);
      EXPECT_EQ(std::string(shell.Record().initText.text),
                kExternalModule + Narrow(library->File()));
    } else {
      EXPECT_EQ(library->Load(u"x.preset", 0, nullptr), kFail);
      EXPECT_THAT(shell.Calls(), IsEmpty());
    }
  }
}

// Nothing stays loaded or open after a call: the same folder serves any number of calls.
TEST_F(LoadParametersTest, EachCallOpensAndClosesItsOwnInstance) {
  const LibraryCopy library(Folder());
  const FakeShellCopy shell(Folder(), "fake_shell_accepts");
  for (int call = 0; call < 3; ++call) EXPECT_EQ(library.Load(u"x.preset", 0, nullptr), kOk);
  EXPECT_EQ(shell.Calls(), "IRUIRUIRU");
}

}  // namespace
}  // namespace halvo::presets

/*
 * Loads a small probe library that lies beside the test program and checks lookup, file names,
 * refusals and ownership against the real loader. Paths start from OwnFileName: OwnFolder cuts it
 * at the last separator, and ProbePath adds the probe's name. Tests that change the current
 * directory hold a ScratchFolder, because that directory is shared by the whole process.
 */
#include "os/dynamic_library.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_directory.h"

namespace halvo::os {
namespace {

namespace fs = std::filesystem;

// The probe library is built beside this program (see CMakeLists.txt).
constexpr char kProbeFileName[] = HALVO_OS_PROBE_FILE_NAME;
constexpr char kProbeFunction[] = "halvo_probe_answer";
using ProbeFunction = int (*)();

std::string OwnFileName() {
  char name[4096];
  EXPECT_TRUE(ModuleFileName(nullptr, name, sizeof name));
  return name;
}

// This program's folder and the separator its file name uses.
struct Folder {
  std::string path;
  char separator;
};

Folder OwnFolder() {
  const std::string own = OwnFileName();
  // Whichever slash comes last counts: "/opt/t/prog" gives the folder "/opt/t" and the separator
  // '/'. The name must contain one, as a full file name does.
  const size_t last = own.find_last_of("/\\");
  return {own.substr(0, last), own[last]};
}

std::string ProbePath() {
  const Folder folder = OwnFolder();
  return folder.path + folder.separator + kProbeFileName;
}

// A folder of its own under the system's temporary folder; the current directory is restored
// (before the folder goes).
class ScratchFolder {
 public:
  // Only remembers the current directory; a test that wants to work in the scratch folder changes
  // to it itself.
  ScratchFolder() : previous_(fs::current_path()) {}
  ~ScratchFolder() {
    std::error_code ignored;
    // The error_code overload reports failure without throwing, which a destructor must not do.
    // The body runs before folder_ is destroyed, so by then the process has been moved back out of
    // the folder.
    fs::current_path(previous_, ignored);
  }
  const fs::path& path() const { return folder_.Path(); }

 private:
  fs::path previous_;
  const halvo::testing::TempDirectory folder_{"halvo-os-dl"};
};

TEST(DynamicLibrary, LoadsFromItsFolderAndFindsFunctions) {
  const DynamicLibrary library =
      DynamicLibrary::LoadFromFolderOrSystem(OwnFolder().path.c_str(), kProbeFileName);
  ASSERT_TRUE(library.IsLoaded());
  // The pointer is good only while library stays loaded, so it is called within the same scope.
  const auto answer = library.FindFunction<ProbeFunction>(kProbeFunction);
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(library.FindSymbol("halvo_probe_missing"), nullptr);
  EXPECT_EQ(library.FindSymbol(nullptr), nullptr);
}

TEST(DynamicLibrary, KnowsTheFileNameOfWhatItLoaded) {
  const DynamicLibrary library = DynamicLibrary::LoadFromPath(ProbePath().c_str());
  ASSERT_TRUE(library.IsLoaded());
  const ModuleHandle module = library.Module();
  ASSERT_NE(module, nullptr);
  const auto answer = library.FindFunction<ProbeFunction>(kProbeFunction);
  // An address inside the probe must lead back to the same handle that Module reports, so the two
  // ways to a module agree.
  EXPECT_EQ(ModuleOfAddress(reinterpret_cast<const void*>(answer)), module);

  char narrow[4096];
  ASSERT_TRUE(ModuleFileName(module, narrow, sizeof narrow));
  // Compared as paths and not as text, so a doubled separator would not count as a difference.
  EXPECT_EQ(fs::path(narrow), fs::path(ProbePath()));
  char16_t wide[4096];
  // The capacity counts char16_t units: std::size gives 4096, while sizeof would claim 8192 and
  // let the call write past the end.
  ASSERT_TRUE(ModuleFileName(module, wide, std::size(wide)));
  EXPECT_EQ(fs::path(wide), fs::path(narrow));
}

TEST(DynamicLibrary, MainProgramIsTheNullModule) {
  // Any function of this program would serve, since its code lies in the main program. The handle
  // found is not null, yet it must give the same file name as the null handle.
  const ModuleHandle own = ModuleOfAddress(reinterpret_cast<const void*>(&OwnFileName));
  ASSERT_NE(own, nullptr);
  char byAddress[4096];
  ASSERT_TRUE(ModuleFileName(own, byAddress, sizeof byAddress));
  EXPECT_EQ(std::string(byAddress), OwnFileName());
  EXPECT_TRUE(fs::path(byAddress).is_absolute());
  // Ties the test to the name of its executable: renaming the program in the build makes this
  // fail.
  EXPECT_NE(std::string(byAddress).find("os_dynamic_library_test"), std::string::npos);
}

TEST(DynamicLibrary, FileNameThatDoesNotFitIsRefusedNotCut) {
  const std::string own = OwnFileName();
  char exact[4096];
  ASSERT_LT(own.size() + 1, sizeof exact);
  // The terminator needs room too: a 30-character name fits a capacity of 31 but not one of 30,
  // which is the case tried next.
  EXPECT_TRUE(ModuleFileName(nullptr, exact, own.size() + 1));
  EXPECT_EQ(std::string(exact), own);
  // Starts with 'x' so that the empty text expected below can only come from the failing call.
  char tight[4096] = {'x'};
  EXPECT_FALSE(ModuleFileName(nullptr, tight, own.size()));
  EXPECT_EQ(tight[0], '\0');
  char16_t wideTight[8] = {u'x'};
  // Eight units hold seven characters and a terminator, fewer than the program's own name needs
  // without its folder.
  EXPECT_FALSE(ModuleFileName(nullptr, wideTight, std::size(wideTight)));
  EXPECT_EQ(wideTight[0], u'\0');
  // With capacity 0 there is no room even for the empty text, so the call must fail without
  // writing through the null pointer.
  EXPECT_FALSE(ModuleFileName(nullptr, static_cast<char*>(nullptr), 0));
}

TEST(DynamicLibrary, AddressOutsideEveryModuleHasNone) {
  int onTheStack = 0;
  EXPECT_EQ(ModuleOfAddress(&onTheStack), nullptr);
  EXPECT_EQ(ModuleOfAddress(nullptr), nullptr);
}

TEST(DynamicLibrary, RefusesNamesWithAFolderPart) {
  const std::string folder = OwnFolder().path;
  const std::string up = std::string("..") + OwnFolder().separator + kProbeFileName;
  // The name in up uses the separator of this program's own path, so a backslash is tried where
  // the system uses one, beside the forward slash in "sub/x.so".
  for (const char* name : {"", ".", "..", "sub/x.so", up.c_str()}) {
    EXPECT_FALSE(DynamicLibrary::LoadFromFolderOrSystem(folder.c_str(), name).IsLoaded()) << name;
  }
  EXPECT_FALSE(DynamicLibrary::LoadFromFolderOrSystem(folder.c_str(), nullptr).IsLoaded());
}

TEST(DynamicLibrary, RelativePathsAndFoldersAreRefusedNotSearched) {
  // Needed here only to restore the current directory; the scratch folder itself is not used.
  ScratchFolder scratch;
  fs::current_path(OwnFolder().path);  // the probe is right there, relative to the current folder
  EXPECT_FALSE(DynamicLibrary::LoadFromPath(kProbeFileName).IsLoaded());
  EXPECT_FALSE(DynamicLibrary::LoadFromPath(nullptr).IsLoaded());
  EXPECT_FALSE(DynamicLibrary::LoadFromFolderOrSystem(".", kProbeFileName).IsLoaded());
}

TEST(DynamicLibrary, NeverLoadsFromTheCurrentDirectory) {
  ScratchFolder scratch;
  // The copy needs a name of its own: on Windows the application's folder is one of the system's
  // places, so the probe's usual name could be found there and hide what is being tested.
  const std::string copyName =
      std::string("halvo_os_probe_copy") + fs::path(kProbeFileName).extension().string();
  fs::copy_file(ProbePath(), scratch.path() / copyName);
  fs::current_path(scratch.path());

  // With no folder given, only the system's places remain. The copy lies in the current directory,
  // so a successful load would mean that directory had been searched.
  EXPECT_FALSE(DynamicLibrary::LoadFromFolderOrSystem(nullptr, copyName.c_str()).IsLoaded());
  EXPECT_FALSE(
      DynamicLibrary::LoadFromFolderOrSystem(OwnFolder().path.c_str(), copyName.c_str()).IsLoaded())
      << "missing in the folder, so only the system's places are searched";
  // Shows that the copy can be loaded when its folder is named, so the refusals above are not due
  // to a bad file.
  DynamicLibrary fromFolder =
      DynamicLibrary::LoadFromFolderOrSystem(scratch.path().string().c_str(), copyName.c_str());
  EXPECT_TRUE(fromFolder.IsLoaded());
  fromFolder.Free();  // before the scratch folder goes
}

TEST(DynamicLibrary, MovesAndFreesOnce) {
  DynamicLibrary first = DynamicLibrary::LoadFromPath(ProbePath().c_str());
  ASSERT_TRUE(first.IsLoaded());
  DynamicLibrary second = std::move(first);
  EXPECT_FALSE(first.IsLoaded());  // NOLINT(bugprone-use-after-move): moved-from is empty
  EXPECT_EQ(first.FindSymbol(kProbeFunction), nullptr);
  EXPECT_EQ(first.Module(), nullptr);
  ASSERT_TRUE(second.IsLoaded());
  // The right side loads the probe again before the assignment frees the first load. The loader
  // counts loads, so the library stays in memory throughout.
  second = DynamicLibrary::LoadFromPath(ProbePath().c_str());
  EXPECT_TRUE(second.IsLoaded());
  second.Free();
  // A repeated Free must do nothing, and the destructor adds a third call when second goes out of
  // scope.
  second.Free();
  EXPECT_FALSE(second.IsLoaded());
}

}  // namespace
}  // namespace halvo::os

// The two slips that once led the POSIX build to a library in the current folder: an empty
// element in LD_LIBRARY_PATH (this program runs with ":/usr/local/lib"), and a module loaded by a
// relative path whose host then changes folder.
#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "os/dynamic_library.h"
#include "support/temp_directory.h"

namespace {

namespace fs = std::filesystem;
using halvo::os::DynamicLibrary;

constexpr char kPlantedName[] = "libhalvo_planted.so";

// A private folder made the current one for the test's life; the previous one afterwards.
class CurrentFolder {
 public:
  CurrentFolder() : m_Previous(fs::current_path()) { fs::current_path(m_Folder.Path()); }
  ~CurrentFolder() { fs::current_path(m_Previous); }  // the folder goes after: it is left first
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;
  [[nodiscard]] const fs::path& Path() const { return m_Folder.Path(); }

 private:
  fs::path m_Previous;
  const halvo::testing::TempDirectory m_Folder{"halvo-loader-test"};
};

TEST(LoaderSearch, AnEmptyLoadPathElementDoesNotLeadToTheCurrentFolder) {
  ASSERT_STREQ(std::getenv("LD_LIBRARY_PATH"), ":/usr/local/lib");
  CurrentFolder current;
  fs::copy_file(HALVO_PROBE_MODULE, current.Path() / kPlantedName);
  // The loader itself would take it: the slip is real.
  void* planted = dlopen(kPlantedName, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(planted, nullptr) << "the loader did not follow the empty element";
  dlclose(planted);

  EXPECT_FALSE(DynamicLibrary::LoadFromFolderOrSystem("/nonexistent", kPlantedName).IsLoaded());
  EXPECT_FALSE(DynamicLibrary::LoadFromFolderOrSystem(nullptr, kPlantedName).IsLoaded());
  // The same file in the given folder is found there.
  const DynamicLibrary beside =
      DynamicLibrary::LoadFromFolderOrSystem(current.Path().c_str(), kPlantedName);
  EXPECT_TRUE(beside.IsLoaded());
}

TEST(LoaderSearch, AbsoluteLoadPathElementsAreSearchedInOrder) {
  CurrentFolder first;
  CurrentFolder second;
  fs::copy_file(HALVO_PROBE_MODULE, second.Path() / kPlantedName);
  const std::string saved = std::getenv("LD_LIBRARY_PATH");
  setenv("LD_LIBRARY_PATH",
         (":relative:" + first.Path().string() + ":" + second.Path().string()).c_str(), 1);
  const DynamicLibrary found = DynamicLibrary::LoadFromFolderOrSystem("/nonexistent", kPlantedName);
  setenv("LD_LIBRARY_PATH", saved.c_str(), 1);
  ASSERT_TRUE(found.IsLoaded());
  char name[PATH_MAX];
  ASSERT_TRUE(halvo::os::ModuleFileName(found.Module(), name, sizeof name));
  EXPECT_EQ(fs::path(name), fs::canonical(second.Path() / kPlantedName));
}

TEST(LoaderSearch, AModuleLoadedByARelativePathKeepsItsOwnNameAfterTheHostMoves) {
  const fs::path module = fs::canonical(HALVO_OWN_NAME_MODULE);
  const fs::path previous = fs::current_path();
  fs::current_path(module.parent_path());
  const std::string relative = "./" + module.filename().string();
  void* handle = dlopen(relative.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  CurrentFolder elsewhere;  // the host changes folder after the load
  using OwnFileName = bool (*)(char*, std::size_t);
  const auto ownFileName = reinterpret_cast<OwnFileName>(dlsym(handle, "halvo_own_file_name"));
  ASSERT_NE(ownFileName, nullptr);
  char name[PATH_MAX];
  ASSERT_TRUE(ownFileName(name, sizeof name));
  EXPECT_EQ(fs::path(name), module);
  dlclose(handle);
  fs::current_path(previous);
}

}  // namespace

#pragma once

// A fresh private folder of the test's own under the system's temporary folder (TMPDIR on POSIX,
// the user's temporary folder on Windows), removed with everything in it when the object goes.
// Its name starts with the prefix, so that a folder a killed run left behind tells whose it was.
//
//   const halvo::testing::TempDirectory folder("halvo-registry");
//   const std::filesystem::path file = folder.WriteFile("halvo.reg", text);
//
// The constructor throws std::runtime_error when no folder can be made (GoogleTest reports it as
// the test's failure, also from a fixture's member): a test never goes on with an empty path,
// which would put its files in the current folder. The destructor never throws.

#include <filesystem>
#include <string_view>

namespace halvo::testing {

class TempDirectory {
 public:
  // `prefix` is a plain name, without separators.
  explicit TempDirectory(std::string_view prefix = "halvo-test");
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  [[nodiscard]] const std::filesystem::path& Path() const { return path_; }

  // Writes bytes as the file `name` in the folder, replacing it; returns its full path. Throws
  // std::runtime_error when the file cannot be written.
  std::filesystem::path WriteFile(std::string_view name, std::string_view bytes) const;

 private:
  std::filesystem::path path_;
};

}  // namespace halvo::testing

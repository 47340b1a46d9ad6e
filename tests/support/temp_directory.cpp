/*
 * Removes the folder with all its contents and writes files into it.
 */
#include "support/temp_directory.h"

#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace halvo::testing {

// The constructor, which makes the folder, is the target's own (posix/, win32/).

TempDirectory::~TempDirectory() {
  // The overload with an error code reports a failed removal here instead of throwing, which would
  // end the program from a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDirectory::WriteFile(std::string_view name,
                                               std::string_view bytes) const {
  const std::filesystem::path file = path_ / name;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so the one check below catches a failed open, write or flush.
  out.close();
  if (!out) {
    throw std::runtime_error("cannot write " + file.string());
  }
  return file;
}

}  // namespace halvo::testing

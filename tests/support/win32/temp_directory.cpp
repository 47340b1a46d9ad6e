/*
 * Makes a new folder under the system's temporary path by trying random names until
 * create_directory reports that it made one.
 */
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

#include "support/temp_directory.h"

namespace halvo::testing {
namespace {

constexpr int kAttempts = 100;

std::string RandomName(std::string_view prefix) {
  static std::mt19937_64 random{std::random_device{}()};
  constexpr char kDigits[] = "0123456789abcdef";
  std::string name = std::string(prefix) + "-";
  uint64_t bits = random();
  // Uses the low four bits first, so 16 digits consume all 64 bits: a number ending in 0x2F starts
  // the digits with "f2".
  for (int i = 0; i < 16; ++i, bits >>= 4) {
    name += kDigits[bits & 0xF];
  }
  return name;
}

}  // namespace

// create_directory fails on a name that exists, so a folder is never shared with someone else's.
TempDirectory::TempDirectory(std::string_view prefix) {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::filesystem::path candidate = base / RandomName(prefix);
    // With an error_code, a failed creation returns false instead of throwing, and the loop tries
    // another name.
    std::error_code error;
    if (std::filesystem::create_directory(candidate, error)) {
      std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::replace, error);
      path_ = std::move(candidate);
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder in " + base.string());
}

}  // namespace halvo::testing

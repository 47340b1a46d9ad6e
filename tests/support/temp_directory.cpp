#include "support/temp_directory.h"

#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace halvo::testing {
namespace {

constexpr int kAttempts = 100;

std::string RandomName() {
  static std::mt19937_64 random{std::random_device{}()};
  constexpr char kDigits[] = "0123456789abcdef";
  std::string name = "halvo-test-";
  uint64_t bits = random();
  for (int i = 0; i < 16; ++i, bits >>= 4) {
    name += kDigits[bits & 0xF];
  }
  return name;
}

}  // namespace

// create_directory fails on a name that exists, so a folder is never shared with someone else's.
TempDirectory::TempDirectory() {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::filesystem::path candidate = base / RandomName();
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

TempDirectory::~TempDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDirectory::WriteFile(std::string_view name,
                                               std::string_view bytes) const {
  const std::filesystem::path file = path_ / name;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    throw std::runtime_error("cannot write " + file.string());
  }
  return file;
}

}  // namespace halvo::testing

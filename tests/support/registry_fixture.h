#pragma once

// Registry contents for one test, from the text of a .reg file, on both targets.
//
//   const halvo::testing::ScopedRegistryFixture registry(halvo::testing::GeneralKeyRegText(
//       halvo::testing::RegDwordLine("Debug", 7) + halvo::testing::RegDoubleLine("Param2", 0.5)));
//   // HKEY_LOCAL_MACHINE\SOFTWARE\Halvo Audio\Orvasonic\General now holds Debug and Param2.
//
// The text is a .reg file as regedit reads it ("Windows Registry Editor Version 5.00" or
// "REGEDIT4" first), written in UTF-8 in the test's source. Use the full root name
// HKEY_LOCAL_MACHINE (regedit knows no abbreviation) and ASCII text in REGEDIT4 files (their
// narrow text is read in the ANSI code page on Windows, as UTF-8 on POSIX).
//
// POSIX:   the text is written to a file of the fixture's own and HALVO_REGISTRY names it for the
//          fixture's lifetime, so the library reads it at its next key open, and so do child
//          processes started meanwhile. The previous value of HALVO_REGISTRY comes back after.
// Windows: the text is written (version 5 text as UTF-16LE, as regedit writes it) and imported
//          into the running Wine prefix or Windows registry with "regedit.exe /S"; when the
//          fixture goes, every key its text names is deleted with its subkeys. Keys that existed
//          before are not restored, so fixtures do not nest, and tests that import fixtures
//          are registered with halvo_add_test(... REGISTRY_RUNTIME), which keeps them from
//          running at the same time and clears the product's keys before and after.
//
// The constructor throws std::runtime_error when the fixture cannot be installed (GoogleTest
// reports that as the test's failure); the destructor never throws. Not thread-safe: install
// fixtures before the threads of a test start.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_directory.h"

namespace halvo::testing {

inline constexpr char kRegFileHeader[] = "Windows Registry Editor Version 5.00\r\n\r\n";
inline constexpr char kGeneralKeyHeader[] =
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvo Audio\\Orvasonic\\General]\r\n";

// A version 5 file whose General key holds the value lines given.
std::string GeneralKeyRegText(std::string_view valueLines);

// Value lines, each ending in CR LF. Names and texts are escaped as regedit writes them.
std::string RegDwordLine(std::string_view name, uint32_t value);
std::string RegBinaryLine(std::string_view name, std::span<const uint8_t> bytes);
// The double's 8 bytes, little-endian IEEE 754, as a REG_BINARY value (how "Param%u" is stored).
std::string RegDoubleLine(std::string_view name, double value);
std::string RegStringLine(std::string_view name, std::string_view utf8Text);
std::string RegDeleteValueLine(std::string_view name);

// The keys a .reg text names in "[...]" headers (not deletions), as written, in order.
std::vector<std::string> RegTextKeys(std::string_view regText);

class ScopedRegistryFixture {
 public:
  explicit ScopedRegistryFixture(std::string_view regText);
  ~ScopedRegistryFixture();
  ScopedRegistryFixture(const ScopedRegistryFixture&) = delete;
  ScopedRegistryFixture& operator=(const ScopedRegistryFixture&) = delete;

  // The .reg file the fixture wrote.
  [[nodiscard]] const std::filesystem::path& File() const { return file_; }

 private:
  void Install(std::string_view regText);
  void Uninstall() noexcept;

  TempDirectory folder_;
  std::filesystem::path file_;
  std::vector<std::string> keys_;
  std::optional<std::string> previousStore_;  // POSIX: HALVO_REGISTRY as it was
};

}  // namespace halvo::testing

// What HalvoFX_Initialize of the first client of a session allocates (the section created, the
// engine initialised and seeded from the registry): this program replaces the global allocation
// functions (halvo_alloc_hooks) and the library, loaded by file name, takes the program's. The
// bounds document the figures: a handful of objects for the connection itself, the parameter
// table in one piece, and the registry file read once per Initialize however many keys it opens
// (three), and not at all while the file is unchanged.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/alloc_hooks.h"
#include "support/posix/library_fixture.h"

namespace halvo::e2e {
namespace {

// The connection's own objects (control object, its parameter request record, device, lock,
// section, block buffer, the device's settings, the session folder's names, the device
// connection's entry) and the parameter table; measured 21 before the request record was kept
// (it was 737 with a map node per parameter).
constexpr int kConnectionAllocations = 24;
// One read of the file: its bytes, its text, the key. Measured 16 for a key without values and
// 756 for one of 235 values (per value the entry, its name as written and folded, its bytes);
// the file was read three times per Initialize before, 6,244 allocations in all.
constexpr int kReadOfAnEmptyKey = 20;
constexpr int kReadOf235Values = 800;

class FirstClientAllocations : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    StartSimulator();
  }

  // The General key with "Param%u" values for the identifiers 1 to `values`, dated back as a
  // configuration file that was not written just now.
  void SetOldRegistry(int values) {
    std::vector<std::string> lines;
    for (int id = 1; id <= values; ++id) {
      lines.push_back("\"Param" + std::to_string(id) + "\"=hex:00,00,00,00,00,00,f0,3f");
    }
    SetRegistry(lines);
    std::filesystem::last_write_time(
        m_sRegistry, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5));
  }

  int AllocationsOfFirstClientInitialize() {
    halvo::testing::StartCountingAllocations();
    HalvoFxHandle handle = Lib().Initialize(nullptr, 0, nullptr);
    halvo::testing::StopCountingAllocations();
    EXPECT_NE(handle, nullptr);
    EXPECT_TRUE(Close(handle)) << "the last client ends the session, so the next is a first";
    return halvo::testing::CountedAllocations();
  }
};

TEST_F(FirstClientAllocations, EmptyRegistry) {
  SetOldRegistry(0);
  EXPECT_LE(AllocationsOfFirstClientInitialize(), kConnectionAllocations + kReadOfAnEmptyKey);
  EXPECT_LE(AllocationsOfFirstClientInitialize(), kConnectionAllocations) << "the file kept";
}

TEST_F(FirstClientAllocations, RegistryOf235ValuesIsReadOncePerInitializeAndKept) {
  SetOldRegistry(235);
  const int reading = AllocationsOfFirstClientInitialize();
  EXPECT_GT(reading, kConnectionAllocations) << "the file was read";
  EXPECT_LE(reading, kConnectionAllocations + kReadOf235Values) << "and read once";
  EXPECT_LE(AllocationsOfFirstClientInitialize(), kConnectionAllocations) << "and kept";
}

}  // namespace
}  // namespace halvo::e2e

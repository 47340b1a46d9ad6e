// The shared object's dynamic symbol table holds the six exports and nothing else of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "support/posix/library_host.h"

namespace halvo::e2e {
namespace {

// Runs nm on the library and reduces each listed symbol to "name type", leaving out the address,
// which may change with every build. Lines with fewer than three fields leave the name empty and
// are skipped. The sorted set must equal the six entries, all global code symbols (T), so one
// extra visible symbol fails the test.
TEST(LibrarySymbolsTest, ExportsExactlyTheSixFunctions) {
  const ProgramResult nm = RunProgram({HALVO_E2E_NM, "-D", "--defined-only", LibraryPath()});
  ASSERT_EQ(nm.exitCode, 0) << nm.err;
  std::set<std::string> defined;
  std::istringstream lines(nm.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string address, type, name;
    fields >> address >> type >> name;
    if (!name.empty()) defined.insert(name + " " + type);
  }
  EXPECT_THAT(defined,
              ::testing::ElementsAre("HalvoFX_GetParameter T", "HalvoFX_Initialize T",
                                     "HalvoFX_IsConnectionActive T", "HalvoFX_SetParameter T",
                                     "HalvoFX_Uninitialize T", "LoadParametersFromFile T"));
}

}  // namespace
}  // namespace halvo::e2e

// Where the limit comes from on POSIX: HALVO_TIMEOUT_MS first, then the registry file's
// "TimeoutMs", then the default; a bad value is passed over with an error line.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "os/client_timeout.h"
#include "support/temp_directory.h"

namespace halvo::os {
namespace {

using std::chrono::milliseconds;

// A registry file with one "TimeoutMs" value, named by HALVO_REGISTRY while the value lives.
class TimeoutRegistry {
 public:
  explicit TimeoutRegistry(const std::string& value)
      : m_Path(
            m_Folder.WriteFile("halvo.reg",
                               "Windows Registry Editor Version 5.00\r\n\r\n"
                               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvo Audio\\Orvasonic\\General]\r\n"
                               "\"TimeoutMs\"=" +
                                   value + "\r\n")) {
    ::setenv("HALVO_REGISTRY", m_Path.c_str(), 1);
  }
  ~TimeoutRegistry() { ::unsetenv("HALVO_REGISTRY"); }
  TimeoutRegistry(const TimeoutRegistry&) = delete;
  TimeoutRegistry& operator=(const TimeoutRegistry&) = delete;

 private:
  const halvo::testing::TempDirectory m_Folder{"halvo-timeout"};
  const std::filesystem::path m_Path;
};

void SetVariable(const char* value) {
  if (value != nullptr) {
    ::setenv(kTimeoutVariable, value, 1);
  } else {
    ::unsetenv(kTimeoutVariable);
  }
}

TEST(PosixClientTimeout, TheEnvironmentComesFirstThenTheRegistryThenTheDefault) {
  const struct {
    const char* variable;       // null: unset
    const char* registryValue;  // as in the .reg file
    long long expected;
    bool errorLine;
  } cases[] = {
      {"250", "dword:000003e8", 250, false},    {nullptr, "dword:000003e8", 1000, false},
      {nullptr, "dword:00000000", 5000, false},  // out of range: passed over
      {nullptr, "\"1000\"", 5000, false},        // not a REG_DWORD
      {"soon", "dword:000003e8", 1000, true},    // a bad variable: the registry decides
      {"700000", "dword:00000000", 5000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.variable != nullptr ? c.variable : "(unset)") + " / " +
                 c.registryValue);
    const TimeoutRegistry registry(c.registryValue);
    SetVariable(c.variable);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ClientTimeout(), milliseconds(c.expected));
    const std::string errors = ::testing::internal::GetCapturedStderr();
    SetVariable(nullptr);
    if (c.errorLine) {
      EXPECT_EQ(errors,
                std::string("ERROR: HALVO_TIMEOUT_MS=\"") + c.variable +
                    "\" is no number of milliseconds from 1 to 600000; it is passed over\n");
    } else {
      EXPECT_EQ(errors, "");
    }
  }
}

}  // namespace
}  // namespace halvo::os

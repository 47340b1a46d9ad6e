// An environment variable of the process (the system's, as the loader reads it) set for a scope;
// the previous value comes back after. Throws std::runtime_error when it cannot be set.
#pragma once

#include <optional>
#include <string>

namespace halvo::testing {

class ScopedVariable {
 public:
  ScopedVariable(std::string name, const std::string& value);
  ~ScopedVariable();
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::string m_sName;
  std::optional<std::string> m_Previous;
};

}  // namespace halvo::testing

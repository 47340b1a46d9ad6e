// The loader reads the process's own environment block, which the C runtime's copy does not
// reach: the variable is set there.
#include <windows.h>

#include <stdexcept>
#include <vector>

#include "support/scoped_variable.h"

namespace halvo::testing {
namespace {

std::optional<std::string> Read(const std::string& name) {
  const DWORD size = GetEnvironmentVariableA(name.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::vector<char> value(size);
  const DWORD length = GetEnvironmentVariableA(name.c_str(), value.data(), size);
  if (length == 0 || length >= size) return std::nullopt;
  return std::string(value.data(), length);
}

}  // namespace

ScopedVariable::ScopedVariable(std::string name, const std::string& value)
    : m_sName(std::move(name)), m_Previous(Read(m_sName)) {
  if (!SetEnvironmentVariableA(m_sName.c_str(), value.c_str())) {
    throw std::runtime_error("cannot set " + m_sName);
  }
}

ScopedVariable::~ScopedVariable() {
  SetEnvironmentVariableA(m_sName.c_str(), m_Previous ? m_Previous->c_str() : nullptr);
}

}  // namespace halvo::testing

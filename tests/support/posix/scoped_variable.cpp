#include <cstdlib>
#include <stdexcept>

#include "support/scoped_variable.h"

namespace halvo::testing {

ScopedVariable::ScopedVariable(std::string name, const std::string& value)
    : m_sName(std::move(name)) {
  if (const char* previous = std::getenv(m_sName.c_str())) m_Previous = previous;
  if (setenv(m_sName.c_str(), value.c_str(), 1) != 0) {
    throw std::runtime_error("cannot set " + m_sName);
  }
}

ScopedVariable::~ScopedVariable() {
  if (m_Previous) {
    setenv(m_sName.c_str(), m_Previous->c_str(), 1);
  } else {
    unsetenv(m_sName.c_str());
  }
}

}  // namespace halvo::testing

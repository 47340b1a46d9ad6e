#include <cstdlib>
#include <stdexcept>

#include "os/registry.h"
#include "support/registry_fixture.h"

namespace halvo::testing {

void ScopedRegistryFixture::Install(std::string_view regText) {
  file_ = folder_.WriteFile("fixture.reg", regText);
  if (const char* previous = std::getenv(os::kRegistryFileVariable)) {
    previousStore_ = previous;
  }
  if (setenv(os::kRegistryFileVariable, file_.c_str(), 1) != 0) {
    throw std::runtime_error("cannot set HALVO_REGISTRY");
  }
}

void ScopedRegistryFixture::Uninstall() noexcept {
  if (previousStore_) {
    setenv(os::kRegistryFileVariable, previousStore_->c_str(), 1);
  } else {
    unsetenv(os::kRegistryFileVariable);
  }
}

}  // namespace halvo::testing

/*
 * Moves a library between owners: the source is left null, and assignment frees the library held
 * before taking the new one.
 */
#include "os/dynamic_library.h"

#include <utility>

namespace halvo::os {

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  if (this != &other) {
    Free();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

}  // namespace halvo::os

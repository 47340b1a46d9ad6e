// The .reg reader over arbitrary bytes: it answers for every file, and what it keeps is well
// formed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "os/registry_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  for (const char16_t* path : {u"SOFTWARE\\Halvo Audio", u"SOFTWARE\\Halvo Audio\\HalvoFX", u""}) {
    const halvo::os::RegFileKey key = halvo::os::ReadRegFileKey(file, path);
    if (!key.exists && !key.values.empty()) std::abort();  // values of a key that is not there
    for (const auto& [folded, value] : key.values) {
      if (folded != halvo::os::FoldRegName(value.name)) std::abort();
      if (key.Find(value.name) != &value) std::abort();
    }
  }
  return 0;
}

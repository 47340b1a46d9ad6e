// The page's files, embedded in the program at build time (page/; see CMakeLists.txt).
#pragma once

#include <cstddef>
#include <string_view>

namespace halvo::serve {

struct PageAsset {
  const char* path;  // "/index.html", "/app.js", ...
  const char* contentType;
  const unsigned char* data;
  size_t size;
};

// The asset served at path, or null.
[[nodiscard]] const PageAsset* FindPageAsset(std::string_view path);

}  // namespace halvo::serve

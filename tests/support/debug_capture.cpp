/*
 * Cuts text into lines by searching from one line feed to the next.
 */
#include "support/debug_capture.h"

namespace halvo::testing {

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // After a final line feed start equals the size, so no empty line is added.
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace halvo::testing

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "os/debug_output.h"
#include "support/debug_capture.h"
#include "support/temp_directory.h"

namespace halvo::testing {

struct ScopedDebugCapture::Sink {
  TempDirectory folder;
  std::filesystem::path file;
  std::optional<std::string> previous;  // HALVO_DEBUG_OUTPUT as it was
};

ScopedDebugCapture::ScopedDebugCapture() : sink_(std::make_unique<Sink>()) {
  sink_->file = sink_->folder.WriteFile("debug-output.txt", "");
  if (const char* previous = std::getenv(os::kDebugOutputVariable)) {
    sink_->previous = previous;
  }
  if (setenv(os::kDebugOutputVariable, sink_->file.c_str(), 1) != 0) {
    throw std::runtime_error("cannot set HALVO_DEBUG_OUTPUT");
  }
}

ScopedDebugCapture::~ScopedDebugCapture() {
  if (sink_->previous) {
    setenv(os::kDebugOutputVariable, sink_->previous->c_str(), 1);
  } else {
    unsetenv(os::kDebugOutputVariable);
  }
}

std::vector<std::string> ScopedDebugCapture::Lines() const {
  std::ifstream in(sink_->file, std::ios::binary);
  return SplitLines({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
}

void ScopedDebugCapture::Clear() {
  std::ofstream(sink_->file, std::ios::binary | std::ios::trunc);
}

}  // namespace halvo::testing

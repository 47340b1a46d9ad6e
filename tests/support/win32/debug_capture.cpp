/*
 * Puts Capture into the debug output call table for the life of a ScopedDebugCapture and gathers
 * the lines as UTF-8 in its Sink. g_text leads from the plain function to the active Sink, so one
 * capture can be active at a time; g_mutex guards the pointer and the text.
 */
#include <mutex>
#include <string_view>

#include "os/debug_output.h"
#include "os/text.h"
#include "support/debug_capture.h"

namespace halvo::testing {
namespace {

std::mutex g_mutex;
std::string* g_text = nullptr;  // the active capture's text

void Capture(const char16_t* line) {
  const std::u16string_view wide(line);
  // The first conversion has no buffer and just yields the length; the second may also use the
  // string's terminator, hence the size plus one.
  std::string utf8(os::Utf16ToUtf8(wide, nullptr, 0).length, '\0');
  if (!os::Utf16ToUtf8(wide, utf8.data(), utf8.size() + 1).ok) {
    return;
  }
  if (utf8.empty() || utf8.back() != '\n') {
    utf8 += '\n';  // as the POSIX debugger output ends every line
  }
  const std::lock_guard<std::mutex> lock(g_mutex);
  if (g_text != nullptr) {
    *g_text += utf8;
  }
}

constexpr os::DebugOutputCalls kCaptureCalls = {Capture};

}  // namespace

// The members go in reverse order, so the previous calls are back before the text is destroyed.
struct ScopedDebugCapture::Sink {
  std::string text;
  os::ScopedCalls<os::DebugOutputCalls> calls{os::DebugOutputCallTable(), kCaptureCalls};
};

ScopedDebugCapture::ScopedDebugCapture() : sink_(std::make_unique<Sink>()) {
  const std::lock_guard<std::mutex> lock(g_mutex);
  g_text = &sink_->text;
}

// Runs before sink_ is destroyed, so a line that still arrives finds a null pointer and is
// dropped.
ScopedDebugCapture::~ScopedDebugCapture() {
  const std::lock_guard<std::mutex> lock(g_mutex);
  g_text = nullptr;
}

std::vector<std::string> ScopedDebugCapture::Lines() const {
  const std::lock_guard<std::mutex> lock(g_mutex);
  return SplitLines(sink_->text);
}

void ScopedDebugCapture::Clear() {
  const std::lock_guard<std::mutex> lock(g_mutex);
  sink_->text.clear();
}

}  // namespace halvo::testing

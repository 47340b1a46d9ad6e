#pragma once

// The debugger output's lines, captured for one test.
//
//   halvo::testing::ScopedDebugCapture capture;
//   halvo::os::WriteDebugLine(u"line\n");
//   EXPECT_EQ(capture.Lines(), std::vector<std::string>{"line"});
//
// Lines() gives every line written since the capture began (or since Clear()), as UTF-8, without
// their line feeds.
//
// POSIX:   HALVO_DEBUG_OUTPUT names a file of the capture's own for its lifetime, so the real
//          debugger output is captured: the lines of this process and of child processes started
//          meanwhile. The previous value comes back after.
// Windows: the lines this process hands to os::WriteDebugLine are taken in place of the system's
//          debugger output (through os::DebugOutputCallTable), converted as the POSIX output
//          converts them. Lines of other processes need a debugger: tools/dbgview.
//
// One capture at a time; not thread-safe to create or destroy while lines are written. The
// constructor throws std::runtime_error when the capture cannot be set up.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace halvo::testing {

class ScopedDebugCapture {
 public:
  ScopedDebugCapture();
  ~ScopedDebugCapture();
  ScopedDebugCapture(const ScopedDebugCapture&) = delete;
  ScopedDebugCapture& operator=(const ScopedDebugCapture&) = delete;

  [[nodiscard]] std::vector<std::string> Lines() const;
  void Clear();

 private:
  struct Sink;  // what each target keeps while capturing
  std::unique_ptr<Sink> sink_;
};

// Splits UTF-8 text at its line feeds; the text after the last line feed is a line when not empty.
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace halvo::testing

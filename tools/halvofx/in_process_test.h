// Runs halvofx in the test's own process with its streams captured, for tests of commands that
// need no device.
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli.h"
#include "support/temp_directory.h"

namespace halvo::halvofx {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// A stream of its own in a temporary folder of its own. Not std::tmpfile: the Windows C runtime
// makes its files in the root of the current drive, which may refuse them.
class CapturedStream {
 public:
  CapturedStream() : m_File(std::fopen((m_Folder.Path() / "stream").string().c_str(), "w+b")) {}
  ~CapturedStream() {
    if (m_File != nullptr) std::fclose(m_File);  // before the folder goes
  }
  CapturedStream(const CapturedStream&) = delete;
  CapturedStream& operator=(const CapturedStream&) = delete;

  [[nodiscard]] std::FILE* File() const { return m_File; }

  // Everything written so far.
  [[nodiscard]] std::string Text() const {
    std::string text;
    if (m_File == nullptr) return text;
    std::fflush(m_File);
    std::rewind(m_File);
    for (int c = std::fgetc(m_File); c != EOF; c = std::fgetc(m_File)) {
      text += static_cast<char>(c);
    }
    return text;
  }

 private:
  const halvo::testing::TempDirectory m_Folder{"halvofx-capture"};
  std::FILE* m_File = nullptr;
};

inline Outcome Halvofx(std::vector<const char*> args) {
  args.insert(args.begin(), "halvofx");
  const CapturedStream out;
  const CapturedStream err;
  Outcome outcome;
  if (out.File() == nullptr || err.File() == nullptr) {
    outcome.err = "the test could not make its capture files";
    return outcome;
  }
  outcome.status = RunHalvofx(static_cast<int>(args.size()), args.data(), out.File(), err.File());
  outcome.out = out.Text();
  outcome.err = err.Text();
  return outcome;
}

inline size_t Lines(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace halvo::halvofx

// Runs halvofx in the test's own process with its streams captured, for tests of commands that
// need no device.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"

namespace halvo::halvofx {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string Drain(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text += static_cast<char>(c);
  std::fclose(file);
  return text;
}

inline Outcome Halvofx(std::vector<const char*> args) {
  args.insert(args.begin(), "halvofx");
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  Outcome outcome;
  outcome.status = RunHalvofx(static_cast<int>(args.size()), args.data(), out, err);
  outcome.out = Drain(out);
  outcome.err = Drain(err);
  return outcome;
}

inline size_t Lines(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace halvo::halvofx

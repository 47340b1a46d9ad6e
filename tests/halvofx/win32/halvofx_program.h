// halvofx.exe as the Windows tests run it: from the folder of the test program (every program of
// the Windows build lands in one), through the command processor, its streams kept in files.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/shell_command.h"

namespace halvo::e2e {

struct HalvofxRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

inline std::filesystem::path BinFolder() {
  return std::filesystem::path(::testing::internal::GetArgvs().front()).parent_path();
}

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  // The console's line ends, as a Unix reader sees them.
  std::string lf;
  for (char c : s) {
    if (c != '\r') lf += c;
  }
  return lf;
}

// Runs halvofx.exe with the arguments (already quoted where needed), streams in `folder`.
inline HalvofxRun RunHalvofx(const std::string& arguments, const std::filesystem::path& folder) {
  static int runs = 0;
  const std::filesystem::path out = folder / ("out" + std::to_string(++runs) + ".txt");
  const std::filesystem::path err = folder / ("err" + std::to_string(runs) + ".txt");
  const std::string command = "\"" + (BinFolder() / "halvofx.exe").string() + "\" " + arguments +
                              " > \"" + out.string() + "\" 2> \"" + err.string() + "\"";
  HalvofxRun run;
  run.exitCode = RunShellCommand(command);
  run.out = ReadText(out);
  run.err = ReadText(err);
  return run;
}

}  // namespace halvo::e2e

// The command line of halvofx (CLI11): global options, the commands of command_registry.cpp, and
// the exit status: 0 done, 1 failed, 2 a mistake on the line (one line and a hint to --help).
#pragma once

#include <cstdio>

namespace halvo::halvofx {

[[nodiscard]] int RunHalvofx(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace halvo::halvofx

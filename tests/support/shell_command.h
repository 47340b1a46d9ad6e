// Runs one command line through the system's command processor (sh, or cmd under Windows) and
// returns its exit status. Paths in the line are put in double quotes, which both processors take.
#pragma once

#include <string>

namespace halvo::e2e {

int RunShellCommand(const std::string& commandLine);

}  // namespace halvo::e2e

#include "support/shell_command.h"

#include <cstdlib>

namespace halvo::e2e {

// cmd /c drops the first and the last double quote of a line that starts with one, so such a line
// is wrapped in one more pair to keep the quoting of its first path intact.
int RunShellCommand(const std::string& commandLine) {
  const bool startsQuoted = !commandLine.empty() && commandLine.front() == '"';
  return std::system((startsQuoted ? "\"" + commandLine + "\"" : commandLine).c_str());
}

}  // namespace halvo::e2e

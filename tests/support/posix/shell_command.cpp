#include "support/shell_command.h"

#include <sys/wait.h>

#include <cstdlib>

namespace halvo::e2e {

int RunShellCommand(const std::string& commandLine) {
  const int status = std::system(commandLine.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace halvo::e2e

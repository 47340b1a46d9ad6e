// halvofx: a host of the control library on the command line. It loads the library by file name,
// as any host would, and drives it through its exported functions only.
#include <cstdio>
#include <exception>

#include "cli.h"

int main(int argc, char** argv) {
  try {
    return halvo::halvofx::RunHalvofx(argc, argv, stdout, stderr);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "halvofx: %s\n", error.what());
  } catch (...) {
    std::fputs("halvofx: unexpected failure\n", stderr);
  }
  return 1;
}

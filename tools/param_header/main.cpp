// halvo_param_header OUTPUT: writes the C header of parameter identifiers to OUTPUT. It runs on
// the build machine while the library is built, for either target.
#include <cstdio>
#include <fstream>
#include <string>

#include "header_text.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: halvo_param_header OUTPUT\n", stderr);
    return 2;
  }
  const std::string text = halvo::param_header::RenderParameterHeader();
  if (text.empty()) {
    std::fputs("halvo_param_header: two generated names coincide\n", stderr);
    return 1;
  }
  // Written in binary mode: the same bytes on every build machine.
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "halvo_param_header: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}

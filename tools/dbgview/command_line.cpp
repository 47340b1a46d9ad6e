/*
 * Cuts the program name off a raw command line with two searches, one for the end of the first
 * token and one for the next non-blank; the result is a view into the caller's string, which must
 * outlive it.
 */
#include "command_line.h"

namespace halvo::dbgview {
namespace {

constexpr std::wstring_view kBlanks = L" \t";

}  // namespace

std::wstring_view ArgumentsAfterProgramName(std::wstring_view commandLine) {
  size_t end = 0;
  if (!commandLine.empty() && commandLine.front() == L'"') {
    const size_t closingQuote = commandLine.find(L'"', 1);
    // Without a closing quote the whole line counts as the name, which leaves no arguments.
    end = closingQuote == std::wstring_view::npos ? commandLine.size() : closingQuote + 1;
  } else {
    end = commandLine.find_first_of(kBlanks);
    if (end == std::wstring_view::npos) {
      end = commandLine.size();
    }
  }
  const size_t argumentsStart = commandLine.find_first_not_of(kBlanks, end);
  if (argumentsStart == std::wstring_view::npos) {
    return {};
  }
  return commandLine.substr(argumentsStart);
}

}  // namespace halvo::dbgview

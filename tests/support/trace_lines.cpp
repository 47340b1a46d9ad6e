/*
 * Splits trace lines with one regular expression; the readers of lists and files apply it line by
 * line, and MessagesOf filters their result by unit.
 */
#include "support/trace_lines.h"

#include <fstream>
#include <regex>

namespace halvo::testing {

void PrintTo(const TraceLine& line, std::ostream* os) {
  *os << line.source << " [" << line.level << "] " << line.message;
}

TraceLine ParseTraceLine(std::string_view text) {
  // Compiled once, on the first call. The groups are the text before the first parenthesis, the
  // level in brackets and the rest of the line.
  static const std::regex kLine(
      R"(^\{ZevoIntelHaswell\} ([^(]*)\(-?\d+\) \[(-?\d+)\]: trace (.*)$)");
  // The match refers to this copy, so it has to live until the groups are taken out.
  const std::string line(text);
  std::smatch match;
  if (!std::regex_match(line, match, kLine)) return {"", -1, line};
  return {match[1].str(), std::stoi(match[2].str()), match[3].str()};
}

std::vector<TraceLine> ParseTraceLines(const std::vector<std::string>& lines) {
  std::vector<TraceLine> parsed;
  parsed.reserve(lines.size());
  for (const std::string& line : lines) parsed.push_back(ParseTraceLine(line));
  return parsed;
}

std::vector<TraceLine> ReadTraceLines(const std::filesystem::path& file) {
  std::vector<TraceLine> parsed;
  std::ifstream in(file);
  // A file that does not open fails the first read, which leaves the list empty.
  for (std::string line; std::getline(in, line);) parsed.push_back(ParseTraceLine(line));
  return parsed;
}

std::vector<std::string> MessagesOf(const std::vector<TraceLine>& lines, std::string_view source) {
  std::vector<std::string> messages;
  for (const TraceLine& line : lines) {
    // Lines that are no trace have an empty source, so the source alone would not keep them out.
    if (line.IsTrace() && line.source == source) messages.push_back(line.message);
  }
  return messages;
}

}  // namespace halvo::testing

/*
 * Decides whether a name fits a pattern. NameMatches sends patterns with a wildcard to GlobMatches
 * and all others to ContainsFolded, and both compare letters through SameLetter.
 */
#include "name_pattern.h"

#include <cstddef>

namespace halvo::halvofx {
namespace {

constexpr char kAnyRun = '*';
constexpr char kAnyOne = '?';

char FoldCase(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameLetter(char a, char b) {
  return FoldCase(a) == FoldCase(b);
}

bool IsGlob(std::string_view pattern) {
  return pattern.find_first_of("*?") != std::string_view::npos;
}

bool ContainsFolded(std::string_view name, std::string_view part) {
  if (part.size() > name.size()) return false;
  // An empty part succeeds at start 0 without comparing anything, even when the name is empty too.
  for (size_t start = 0; start + part.size() <= name.size(); ++start) {
    size_t i = 0;
    while (i < part.size() && SameLetter(name[start + i], part[i])) ++i;
    if (i == part.size()) return true;
  }
  return false;
}

// Iterative matcher with one backtracking point (the last '*'), so the cost stays linear in
// practice and never recurses on hostile patterns.
bool GlobMatches(std::string_view pattern, std::string_view name) {
  size_t p = 0;
  size_t n = 0;
  // npos means no star has been passed yet, so a mismatch is final.
  size_t starAt = std::string_view::npos;
  size_t resumeAt = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == kAnyRun) {
      starAt = p++;
      resumeAt = n;
    } else if (p < pattern.size() && (pattern[p] == kAnyOne || SameLetter(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (starAt != std::string_view::npos) {
      // Lets the last star take one more character and retries the pattern after it. With "*ab" on
      // "aab", 'b' fails at index 1, the star takes the first 'a', and "ab" then matches from
      // index 1.
      p = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == kAnyRun) ++p;
  // Only stars can match nothing, so any other leftover fails: "ab?" does not match "ab".
  return p == pattern.size();
}

}  // namespace

bool NameMatches(std::string_view pattern, std::string_view name) {
  return IsGlob(pattern) ? GlobMatches(pattern, name) : ContainsFolded(name, pattern);
}

}  // namespace halvo::halvofx

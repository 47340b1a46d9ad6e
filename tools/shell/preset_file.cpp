/*
 * Turns the bytes of a preset into a list of checked parameter changes, or into one fault with its
 * reason. ReadPresetFile loads the bytes under a size limit, ParsePreset hands a text to a Parser
 * that works line by line, and DescribeFault words a fault for a message. The parser gathers
 * changes in its result as it goes; the first faulty line replaces that result, so changes
 * gathered before it are dropped. Lines and section names are views into the caller's text, which
 * must stay alive during the parse.
 */
#include "preset_file.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <system_error>

#include "messages/quoted_text.h"
#include "params/ParamMap.h"

namespace halvo::shell {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
// A carriage return is no blank here: Run strips the one before a line feed, and one elsewhere
// stays in the content.
constexpr std::string_view kBlanks = " \t";
constexpr char kCommentStart = '#';

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string SystemReason(const char* what, int error) {
  return std::string(what) + ": " + std::generic_category().message(error);
}

// For "  a b " the first non-blank is at 2 and the last at 4, so 3 characters from 2 give "a b".
// The second search cannot fail once the first has found something.
std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Independent of the C locale; bytes above 0x7F pass unchanged, so non-ASCII letters of a UTF-8
// section name must match exactly.
char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsAllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

enum class NumberStatus { Ok, Malformed, NotFinite, OutOfRange };

// A decimal number in the C locale with optional sign, fraction and exponent; the whole text must
// be the number.
NumberStatus ParseNumber(std::string_view text, double& value) {
  // from_chars takes a leading minus but not a plus; a preset writing "+3" means 3.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  const char* const end = text.data() + text.size();
  // A plus left standing before a minus stops from_chars at the first character, so "+-1" is
  // malformed and not -1.
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // On overflow, stop still marks the end of the number: "1e999" is out of range, but "1e999x" has
  // text left over and falls through to Malformed.
  if (error == std::errc::result_out_of_range && stop == end) return NumberStatus::OutOfRange;
  if (error != std::errc() || stop != end) return NumberStatus::Malformed;
  // from_chars reads "inf", "infinity" and "nan": no parameter takes them.
  if (!std::isfinite(value)) return NumberStatus::NotFinite;
  return NumberStatus::Ok;
}

struct SectionLine {
  std::string_view name;
  uint32_t line = 0;
};

// Good for one Run, which moves the result out and leaves the remembered sections behind.
class Parser {
 public:
  Parser(std::string_view section, const CParamMap& renderSet)
      : m_Section(section), m_RenderSet(renderSet), m_bApplies(true) {}

  PresetParse Run(std::string_view text) {
    if (text.starts_with(kUtf8ByteOrderMark)) text.remove_prefix(kUtf8ByteOrderMark.size());
    uint32_t lineNumber = 0;
    size_t position = 0;
    while (position < text.size()) {
      const size_t end = text.find('\n', position);
      std::string_view line = text.substr(
          position, end == std::string_view::npos ? std::string_view::npos : end - position);
      position = end == std::string_view::npos ? text.size() : end + 1;
      ++lineNumber;
      // Taken off before the length check, so CR LF costs a line nothing of its limit, and before
      // the number is read, where "1\r" would be malformed.
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (!TakeLine(lineNumber, line)) return std::move(m_Result);
    }
    // Known only after the last line, so a fault in a line is reported before a missing section.
    if (!m_Section.empty() && !m_bSectionFound) {
      return Fail(0, "no section [" + halvo::TamedText(m_Section) + "]");
    }
    m_Result.ok = true;
    return std::move(m_Result);
  }

 private:
  bool TakeLine(uint32_t lineNumber, std::string_view line) {
    // Measured before the comment is cut off, so an overlong comment line is refused too.
    if (line.size() > kMaxPresetLineBytes) {
      return Fault(lineNumber,
                   "line longer than " + std::to_string(kMaxPresetLineBytes) + " bytes");
    }
    const std::string_view content = Trim(line.substr(0, line.find(kCommentStart)));
    if (content.empty()) return true;
    if (content.front() == '[') return TakeSection(lineNumber, content);
    return TakeParameter(lineNumber, content);
  }

  bool TakeSection(uint32_t lineNumber, std::string_view content) {
    // This also catches a lone "[", for which the size() - 2 below would wrap around.
    if (content.back() != ']') return Fault(lineNumber, "malformed section line (expected [NAME])");
    const std::string_view name = Trim(content.substr(1, content.size() - 2));
    if (name.find_first_of("[]") != std::string_view::npos) {
      return Fault(lineNumber, "malformed section line (expected [NAME])");
    }
    if (name.empty()) return Fault(lineNumber, "empty section name");
    for (const SectionLine& seen : m_Sections) {
      if (EqualsIgnoringAsciiCase(seen.name, name)) {
        return Fault(lineNumber, "section [" + halvo::TamedText(name) +
                                     "] repeats the one on line " + std::to_string(seen.line));
      }
    }
    m_Sections.push_back({name, lineNumber});
    m_bApplies = m_Section.empty() || EqualsIgnoringAsciiCase(name, m_Section);
    // Once true it stays true, while m_bApplies changes with the next section line.
    m_bSectionFound = m_bSectionFound || (!m_Section.empty() && m_bApplies);
    return true;
  }

  bool TakeParameter(uint32_t lineNumber, std::string_view content) {
    const size_t equals = content.find('=');
    if (equals == std::string_view::npos) return Fault(lineNumber, "expected PARAMETER = VALUE");
    const std::string_view name = Trim(content.substr(0, equals));
    const std::string_view valueText = Trim(content.substr(equals + 1));
    if (name.empty()) return Fault(lineNumber, "no parameter name before \"=\"");
    // Looked up before the value is examined, so that the value's faults can name the parameter in
    // the table's spelling.
    const params::ParamEntry* entry = Find(name);
    if (entry == nullptr) {
      return Fault(lineNumber, IsAllDigits(name)
                                   ? "unknown parameter identifier " + std::string(name)
                                   : "unknown parameter " + halvo::QuotedText(name));
    }
    const std::string forName = std::string(" for ") + entry->narrowName;
    if (valueText.empty()) return Fault(lineNumber, "no value" + forName);
    double value = 0.0;
    switch (ParseNumber(valueText, value)) {
      case NumberStatus::Ok:
        break;
      case NumberStatus::Malformed:
        return Fault(lineNumber, "malformed number " + halvo::QuotedText(valueText) + forName);
      case NumberStatus::NotFinite:
        return Fault(lineNumber,
                     "NaN or infinity " + halvo::QuotedText(valueText) + " is no value" + forName);
      case NumberStatus::OutOfRange:
        return Fault(lineNumber,
                     "number " + halvo::QuotedText(valueText) + " out of range" + forName);
    }
    // The checks above run for lines of other sections as well; m_bApplies decides only whether
    // the change is kept.
    if (m_bApplies) m_Result.changes.push_back({lineNumber, entry->id, entry->narrowName, value});
    return true;
  }

  // A decimal identifier is looked up as one; any other text is a name.
  const params::ParamEntry* Find(std::string_view name) const {
    if (!IsAllDigits(name)) return m_RenderSet.FindByName(name);
    uint32_t id = 0;
    // Text beyond 32 bits is reported as an error and not wrapped: 4294967298 is no way to write
    // 2.
    const auto [stop, error] = std::from_chars(name.data(), name.data() + name.size(), id);
    if (error != std::errc() || stop != name.data() + name.size()) return nullptr;
    return m_RenderSet.FindById(id);
  }

  // Returns false so that the Take methods can store a fault and stop Run in one statement.
  bool Fault(uint32_t lineNumber, std::string reason) {
    m_Result = Fail(lineNumber, std::move(reason));
    return false;
  }

  static PresetParse Fail(uint32_t lineNumber, std::string reason) {
    PresetParse failed;
    failed.fault = {lineNumber, std::move(reason)};
    return failed;
  }

  const std::string_view m_Section;
  const CParamMap& m_RenderSet;
  PresetParse m_Result;
  std::vector<SectionLine> m_Sections;
  bool m_bApplies;  // the lines under the current section apply
  bool m_bSectionFound = false;
};

}  // namespace

PresetText ReadPresetFile(const char* path) {
  PresetText result;
  if (path == nullptr || path[0] == '\0') {
    result.fault.reason = "no preset file named";
    return result;
  }
  // Cleared so that a value left by an earlier call is not taken for the reason; if a read error
  // leaves it at 0, EIO stands in below.
  errno = 0;
  const File file(std::fopen(path, "rb"));
  if (!file) {
    result.fault.reason = SystemReason("cannot open", errno);
    return result;
  }
  // One byte more than the limit tells a file at the limit from a larger one.
  char buffer[16 * 1024];
  // At exactly 1048576 bytes, 64 full buffers have been read and the loop runs once more: an empty
  // read ends it, while a further byte pushes the size over the limit.
  while (result.text.size() <= kMaxPresetFileBytes) {
    const size_t read = std::fread(buffer, 1, sizeof buffer, file.get());
    result.text.append(buffer, read);
    if (read < sizeof buffer) break;
  }
  // A short read ends the loop for an error as well as for the end of the file; without this check
  // a partly read file would pass as whole.
  if (std::ferror(file.get())) {
    result.text.clear();
    result.fault.reason = SystemReason("cannot read", errno != 0 ? errno : EIO);
    return result;
  }
  if (result.text.size() > kMaxPresetFileBytes) {
    result.text.clear();
    result.fault.reason = "larger than " + std::to_string(kMaxPresetFileBytes) + " bytes";
    return result;
  }
  result.ok = true;
  return result;
}

PresetParse ParsePreset(std::string_view text, std::string_view section,
                        const CParamMap& renderSet) {
  return Parser(section, renderSet).Run(text);
}

// The reason is appended as it stands, so text taken from a preset has to be tamed before it goes
// into a fault.
std::string DescribeFault(std::string_view file, const PresetFault& fault) {
  std::string description = halvo::TamedText(file);
  if (fault.line != 0) description += ":" + std::to_string(fault.line);
  return description + ": " + fault.reason;
}

}  // namespace halvo::shell

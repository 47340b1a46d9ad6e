#include "os/registry_file.h"

#include <algorithm>
#include <new>
#include <optional>

#include "os/text.h"

namespace halvo::os {
namespace {

constexpr std::u16string_view kHeaderUnicode = u"Windows Registry Editor Version 5.00";
constexpr std::u16string_view kHeaderAnsi = u"REGEDIT4";
constexpr std::u16string_view kLocalMachine = u"HKEY_LOCAL_MACHINE";
constexpr std::u16string_view kDwordPrefix = u"dword:";
constexpr std::u16string_view kHexPrefix = u"hex";
constexpr char16_t kSeparator = u'\\';
constexpr size_t kMaxDwordDigits = 8;
constexpr size_t kMaxTypeDigits = 8;

constexpr uint8_t kUtf16LeMark[] = {0xFF, 0xFE};
constexpr uint8_t kUtf8Mark[] = {0xEF, 0xBB, 0xBF};

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t';
}

std::u16string_view TrimLeft(std::u16string_view s) {
  while (!s.empty() && IsBlank(s.front())) {
    s.remove_prefix(1);
  }
  return s;
}

std::u16string_view TrimRight(std::u16string_view s) {
  while (!s.empty() && (IsBlank(s.back()) || s.back() == u'\r')) {
    s.remove_suffix(1);
  }
  return s;
}

std::u16string_view Trim(std::u16string_view s) {
  return TrimRight(TrimLeft(s));
}

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Reads 1 to maxDigits hexadecimal digits at s[pos].
std::optional<uint32_t> ParseHex(std::u16string_view s, size_t& pos, size_t maxDigits) {
  uint32_t value = 0;
  size_t digits = 0;
  while (pos < s.size() && HexDigit(s[pos]) >= 0) {
    if (++digits > maxDigits) {
      return std::nullopt;
    }
    value = (value << 4) | static_cast<uint32_t>(HexDigit(s[pos++]));
  }
  if (digits == 0) {
    return std::nullopt;
  }
  return value;
}

char16_t FoldLatinExtendedA(char16_t c) {
  // Pairs of capital and small letter; the capital is even in some runs and odd in others.
  const bool capitalIsOdd = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
  const bool unpaired = c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F;
  if (unpaired || c == 0x178) {
    return c;
  }
  const bool isSmall = capitalIsOdd ? (c % 2 == 0) : (c % 2 == 1);
  return isSmall ? static_cast<char16_t>(c - 1) : c;
}

char16_t FoldGreek(char16_t c) {
  if (c == 0x3AC) return 0x386;
  if (c >= 0x3AD && c <= 0x3AF) return static_cast<char16_t>(c - 0x25);
  if (c == 0x3C2) return 0x3A3;  // final sigma
  if (c >= 0x3B1 && c <= 0x3CB) return static_cast<char16_t>(c - 0x20);
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return static_cast<char16_t>(c - 0x3F);
  return c;
}

char16_t FoldCase(char16_t c) {
  if (c < 0x80) {
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
  }
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) return FoldLatinExtendedA(c);
  if (c >= 0x3AC && c <= 0x3CE) return FoldGreek(c);
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
  if (c >= 0xFF41 && c <= 0xFF5A) return static_cast<char16_t>(c - 0x20);
  return c;
}

// The file as UTF-16 text, its byte-order mark removed.
std::u16string DecodeFile(std::span<const uint8_t> file) {
  const auto startsWith = [&](std::span<const uint8_t> mark) {
    return file.size() >= mark.size() && std::equal(mark.begin(), mark.end(), file.begin());
  };
  std::u16string text;
  if (startsWith(kUtf16LeMark)) {
    const size_t units = (file.size() - 2) / 2;  // an odd last byte is no unit
    text.resize(units);
    for (size_t i = 0; i < units; ++i) {
      text[i] = static_cast<char16_t>(file[2 + 2 * i] | (file[3 + 2 * i] << 8));
    }
    return text;
  }
  if (startsWith(kUtf8Mark)) {
    file = file.subspan(std::size(kUtf8Mark));
  }
  const std::string_view narrow(reinterpret_cast<const char*>(file.data()), file.size());
  text.resize(Utf8ToUtf16(narrow, nullptr, 0).length);
  if (!Utf8ToUtf16(narrow, text.data(), text.size() + 1).ok) {
    text.clear();
  }
  return text;
}

std::vector<uint8_t> Utf16LeBytes(std::u16string_view text) {
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() * 2);
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return bytes;
}

// The unit an escape sequence "\\c" stands for, or none.
std::optional<char16_t> Unescaped(char16_t c) {
  switch (c) {
    case u'\\':
      return u'\\';
    case u'"':
      return u'"';
    case u'n':
      return u'\n';
    default:
      return std::nullopt;
  }
}

// Reads a quoted name or string at s[pos] (the opening quote) up to its closing quote, into *out
// unless out is null (a caller that only wants to know where it ends). False when it is malformed.
bool ParseQuoted(std::u16string_view s, size_t& pos, std::u16string* out) {
  for (++pos; pos < s.size(); ++pos) {
    char16_t c = s[pos];
    if (c == u'"') {
      ++pos;
      return true;
    }
    if (c == u'\\') {
      const std::optional<char16_t> escaped =
          ++pos < s.size() ? Unescaped(s[pos]) : std::optional<char16_t>();
      if (!escaped) {
        return false;
      }
      c = *escaped;
    }
    if (out != nullptr) {
      *out += c;
    }
  }
  return false;
}

// Nothing but blanks, and optionally a comment, left at s[pos].
bool OnlyCommentLeft(std::u16string_view s, size_t pos) {
  const std::u16string_view rest = TrimLeft(s.substr(pos));
  return rest.empty() || rest.front() == u';';
}

std::optional<std::vector<uint8_t>> ParseHexBytes(std::u16string_view s, size_t pos) {
  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(std::count(s.begin() + pos, s.end(), u',')) + 1);
  while (true) {
    while (pos < s.size() && IsBlank(s[pos])) {
      ++pos;
    }
    if (pos == s.size()) {
      return bytes;  // the empty list, or a comma at the end
    }
    const std::optional<uint32_t> byte = ParseHex(s, pos, 2);
    if (!byte) {
      return std::nullopt;
    }
    bytes.push_back(static_cast<uint8_t>(*byte));
    if (pos == s.size()) {
      return bytes;
    }
    if (s[pos] != u',') {
      return TrimLeft(s.substr(pos)).empty() ? std::optional(bytes) : std::nullopt;
    }
    ++pos;
  }
}

struct ParsedData {
  RegType type = RegType::None;
  std::vector<uint8_t> bytes;
};

// "hex:" or "hex(N):" followed by the byte list.
std::optional<ParsedData> ParseHexData(std::u16string_view s, size_t pos, bool ansiFile) {
  pos += kHexPrefix.size();
  ParsedData data{RegType::Binary, {}};
  if (pos < s.size() && s[pos] == u'(') {
    ++pos;
    const std::optional<uint32_t> type = ParseHex(s, pos, kMaxTypeDigits);
    if (!type || pos + 1 >= s.size() || s[pos] != u')') {
      return std::nullopt;
    }
    ++pos;
    data.type = static_cast<RegType>(*type);
  }
  if (pos >= s.size() || s[pos] != u':') {
    return std::nullopt;
  }
  std::optional<std::vector<uint8_t>> bytes = ParseHexBytes(s, pos + 1);
  if (!bytes) {
    return std::nullopt;
  }
  data.bytes = std::move(*bytes);
  const bool narrowText = data.type == RegType::ExpandString || data.type == RegType::MultiString;
  if (ansiFile && narrowText) {
    const std::string_view narrow(reinterpret_cast<const char*>(data.bytes.data()),
                                  data.bytes.size());
    std::u16string wide(Utf8ToUtf16(narrow, nullptr, 0).length, u'\0');
    if (!Utf8ToUtf16(narrow, wide.data(), wide.size() + 1).ok) {
      return std::nullopt;
    }
    data.bytes = Utf16LeBytes(wide);
  }
  return data;
}

std::optional<ParsedData> ParseDword(std::u16string_view s, size_t pos) {
  pos += kDwordPrefix.size();
  while (pos < s.size() && IsBlank(s[pos])) {
    ++pos;
  }
  const std::optional<uint32_t> value = ParseHex(s, pos, kMaxDwordDigits);
  if (!value || !OnlyCommentLeft(s, pos)) {
    return std::nullopt;
  }
  ParsedData data{RegType::Dword, {}};
  for (int shift = 0; shift < 32; shift += 8) {
    data.bytes.push_back(static_cast<uint8_t>(*value >> shift));
  }
  return data;
}

std::optional<ParsedData> ParseString(std::u16string_view s, size_t pos) {
  std::u16string text;
  if (!ParseQuoted(s, pos, &text) || !OnlyCommentLeft(s, pos)) {
    return std::nullopt;
  }
  text.push_back(u'\0');
  return ParsedData{RegType::String, Utf16LeBytes(text)};
}

struct ValueLine {
  std::u16string name;
  std::optional<ParsedData> data;  // none: delete the value
};

// The position just after the "=" that follows the value name (blanks skipped), or nothing; the
// name goes to *name unless name is null.
std::optional<size_t> ParseValueName(std::u16string_view s, std::u16string* name) {
  size_t pos = 0;
  if (s[0] == u'@') {
    pos = 1;
  } else if (!ParseQuoted(s, pos, name)) {
    return std::nullopt;
  }
  while (pos < s.size() && IsBlank(s[pos])) {
    ++pos;
  }
  if (pos == s.size() || s[pos] != u'=') {
    return std::nullopt;
  }
  ++pos;
  while (pos < s.size() && IsBlank(s[pos])) {
    ++pos;
  }
  return pos;
}

std::optional<ValueLine> ParseValueLine(std::u16string_view s, bool ansiFile) {
  ValueLine line;
  const std::optional<size_t> start = ParseValueName(s, &line.name);
  if (!start) {
    return std::nullopt;
  }
  const size_t pos = *start;
  const std::u16string_view rest = s.substr(pos);
  if (rest.starts_with(u'-')) {
    if (!TrimLeft(rest.substr(1)).empty()) {
      return std::nullopt;
    }
    return line;
  }
  std::optional<ParsedData>& data = line.data;
  if (rest.starts_with(u'"')) {
    data = ParseString(s, pos);
  } else if (rest.starts_with(kDwordPrefix)) {
    data = ParseDword(s, pos);
  } else if (rest.starts_with(kHexPrefix)) {
    data = ParseHexData(s, pos, ansiFile);
  }
  if (!data) {
    return std::nullopt;
  }
  return line;
}

// Where the hex data of a value line begins, or nothing for other lines.
std::optional<size_t> HexDataStart(std::u16string_view s) {
  if (s.empty() || (s.front() != u'"' && s.front() != u'@')) {
    return std::nullopt;
  }
  const std::optional<size_t> start = ParseValueName(s, nullptr);
  if (!start || !s.substr(*start).starts_with(kHexPrefix)) {
    return std::nullopt;
  }
  return start;
}

// Hex data ends at a comment; nothing else in it can hold a ";".
std::u16string_view WithoutComment(std::u16string_view data) {
  return TrimRight(data.substr(0, data.find(u';')));
}

struct KeyHeader {
  bool deletion = false;
  std::u16string path;  // folded, components joined by single backslashes; empty for the root
};

// "[HKEY_LOCAL_MACHINE\path]" or "[-...]"; nothing for other roots and malformed headers.
std::optional<KeyHeader> ParseKeyHeader(std::u16string_view s) {
  const size_t close = s.rfind(u']');
  if (close == std::u16string_view::npos || !TrimLeft(s.substr(close + 1)).empty()) {
    return std::nullopt;
  }
  std::u16string_view inside = s.substr(1, close - 1);
  KeyHeader header;
  if (inside.starts_with(u'-')) {
    header.deletion = true;
    inside.remove_prefix(1);
  }
  const size_t rootEnd = inside.find(kSeparator);
  if (FoldRegName(inside.substr(0, rootEnd)) != kLocalMachine) {
    return std::nullopt;
  }
  if (rootEnd == std::u16string_view::npos) {
    return header;
  }
  for (size_t pos = rootEnd + 1; pos <= inside.size();) {
    const size_t end = std::min(inside.find(kSeparator, pos), inside.size());
    if (end > pos) {
      if (!header.path.empty()) {
        header.path += kSeparator;
      }
      header.path += FoldRegName(inside.substr(pos, end - pos));
    }
    pos = end + 1;
  }
  return header;
}

// The caller's key path folded; nothing when it has an empty component.
std::optional<std::u16string> FoldKeyPath(std::u16string_view path) {
  if (path.empty()) {
    return std::u16string();
  }
  if (path.front() == kSeparator || path.back() == kSeparator ||
      path.find(u"\\\\") != std::u16string_view::npos) {
    return std::nullopt;
  }
  return FoldRegName(path);
}

// path lies at or below ancestor.
bool IsWithin(std::u16string_view path, std::u16string_view ancestor) {
  if (ancestor.empty()) {
    return true;
  }
  return path.starts_with(ancestor) &&
         (path.size() == ancestor.size() || path[ancestor.size()] == kSeparator);
}

// Physical lines of the decoded text, joined into logical lines where hex data goes on.
class LineReader {
 public:
  explicit LineReader(std::u16string_view text) : text_(text) {}

  // The next logical line, blanks trimmed at both ends; false at the end of the text. Of an
  // overlong logical line only its first unit is left, which still tells a key header (whose
  // values are then passed over) from a value line.
  bool Next(std::u16string& line) {
    std::u16string_view physical;
    if (!NextPhysical(physical)) {
      return false;
    }
    physical = Trim(physical);
    if (physical.size() > kMaxRegLineUnits) {
      line.assign(physical.substr(0, 1));
      return true;
    }
    const std::optional<size_t> dataStart = HexDataStart(physical);
    if (!dataStart) {
      line.assign(physical);
      return true;
    }
    line.assign(physical.substr(0, *dataStart));
    line += WithoutComment(physical.substr(*dataStart));
    // A backslash at the end of hex data (before any comment) continues it in the next line.
    while (!line.empty() && line.back() == u'\\') {
      line.pop_back();
      line.assign(TrimRight(line));
      std::u16string_view more;
      do {
        if (!NextPhysical(more)) {
          return true;
        }
        more = Trim(more);
      } while (more.starts_with(u';'));
      more = WithoutComment(more);
      if (line.size() + more.size() > kMaxRegLineUnits) {
        line.resize(1);
        SkipContinuation(more);
        return true;
      }
      line += more;
    }
    return true;
  }

 private:
  bool NextPhysical(std::u16string_view& line) {
    if (pos_ > text_.size()) {
      return false;
    }
    const size_t end = std::min(text_.find(u'\n', pos_), text_.size());
    line = text_.substr(pos_, end - pos_);
    pos_ = end + 1;
    return true;
  }

  void SkipContinuation(std::u16string_view last) {
    while (last.ends_with(u'\\') && NextPhysical(last)) {
      last = WithoutComment(Trim(last));
    }
  }

  std::u16string_view text_;
  size_t pos_ = 0;
};

enum class Section { None, Target };

class KeyReader {
 public:
  KeyReader(std::u16string target, bool ansiFile) : target_(std::move(target)), ansi_(ansiFile) {
    key_.exists = target_.empty();  // the root always exists
  }

  void Apply(std::u16string_view line) {
    if (line.empty() || line.front() == u';') {
      return;
    }
    if (line.front() == u'[') {
      ApplyHeader(ParseKeyHeader(line));
    } else if ((line.front() == u'"' || line.front() == u'@') && section_ == Section::Target) {
      ApplyValue(ParseValueLine(line, ansi_));
    }
  }

  RegFileKey Take() { return std::move(key_); }

 private:
  void ApplyHeader(const std::optional<KeyHeader>& header) {
    section_ = Section::None;
    if (!header) {
      return;
    }
    if (header->deletion) {
      // The root itself cannot be deleted; regedit refuses that too.
      if (!header->path.empty() && IsWithin(target_, header->path)) {
        key_.exists = false;
        key_.values.clear();
      }
      return;
    }
    if (IsWithin(header->path, target_)) {
      key_.exists = true;
    }
    if (header->path == target_) {
      section_ = Section::Target;
    }
  }

  void ApplyValue(std::optional<ValueLine> value) {
    if (!value) {
      return;
    }
    std::u16string folded = FoldRegName(value->name);
    if (!value->data) {
      key_.values.erase(folded);
      return;
    }
    key_.values.insert_or_assign(
        std::move(folded),
        RegFileValue{std::move(value->name), value->data->type, std::move(value->data->bytes)});
  }

  std::u16string target_;
  bool ansi_;
  Section section_ = Section::None;
  RegFileKey key_;
};

RegFileKey ReadKey(std::span<const uint8_t> file, std::u16string_view keyPath) {
  const std::optional<std::u16string> target = FoldKeyPath(keyPath);
  if (!target || file.size() > kMaxRegFileBytes) {
    return {};
  }
  const std::u16string text = DecodeFile(file);
  LineReader lines(text);
  std::u16string line;
  if (!lines.Next(line)) {
    return {};
  }
  const bool ansiFile = line == kHeaderAnsi;
  if (!ansiFile && line != kHeaderUnicode) {
    return {};
  }
  KeyReader reader(*target, ansiFile);
  while (lines.Next(line)) {
    reader.Apply(line);
  }
  return reader.Take();
}

}  // namespace

std::u16string FoldRegName(std::u16string_view name) {
  std::u16string folded(name);
  for (char16_t& c : folded) {
    c = FoldCase(c);
  }
  return folded;
}

// Names are ASCII nearly always: their units are folded inline, the others by FoldCase.
inline char16_t FoldUnit(char16_t c) {
  if (c < 0x80) {
    return static_cast<char16_t>(c - u'a') < 26 ? static_cast<char16_t>(c - 0x20) : c;
  }
  return FoldCase(c);
}

size_t RegNameHash::operator()(std::u16string_view name) const {
  // FNV-1a over the folded units.
  uint64_t hash = 0xcbf29ce484222325u;
  for (const char16_t unit : name) {
    hash = (hash ^ FoldUnit(unit)) * 0x100000001b3u;
  }
  return static_cast<size_t>(hash);
}

bool RegNameEqual::operator()(std::u16string_view a, std::u16string_view b) const {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && FoldUnit(a[i]) != FoldUnit(b[i])) {
      return false;
    }
  }
  return true;
}

const RegFileValue* RegFileKey::Find(std::u16string_view name) const& {
  const auto found = values.find(name);
  return found != values.end() ? &found->second : nullptr;
}

RegFileKey ReadRegFileKey(std::span<const uint8_t> file, std::u16string_view keyPath) noexcept {
  try {
    return ReadKey(file, keyPath);
  } catch (const std::bad_alloc&) {
    return {};
  }
}

}  // namespace halvo::os

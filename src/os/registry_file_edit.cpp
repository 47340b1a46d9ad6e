/*
 * Sets binary values in one key of a .reg file held in memory and returns the new file bytes. The
 * input is decoded to UTF-8 text, split into lines, filtered and encoded again the way it came.
 * The filter drops earlier assignments of the names being set in each section of the key; the new
 * values then go at the end, under a fresh key header unless the last section already is that key.
 * As a .reg file is applied from top to bottom, values placed there also outlast a deletion of the
 * key further up.
 */
#include "os/registry_file_edit.h"

#include <algorithm>
#include <cstdio>

#include "os/registry_file.h"
#include "os/text.h"

namespace halvo::os {
namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kOldHeader = "REGEDIT4";
constexpr std::string_view kRoot = "HKEY_LOCAL_MACHINE";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr uint8_t kUtf16Mark[] = {0xFF, 0xFE};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

std::string Utf8(std::u16string_view text) {
  // The first call only measures; the second fills the string. The capacity of size() + 1 counts
  // the string's own terminator as well.
  const TextConversion needed = Utf16ToUtf8(text, nullptr, 0);
  std::string out(needed.length, '\0');
  static_cast<void>(Utf16ToUtf8(text, out.data(), out.size() + 1));
  return out;
}

std::u16string Utf16(std::string_view text) {
  const TextConversion needed = Utf8ToUtf16(text, nullptr, 0);
  std::u16string out(needed.length, u'\0');
  static_cast<void>(Utf8ToUtf16(text, out.data(), out.size() + 1));
  return out;
}

// A key path as the registry compares it: upper case, single backslashes, none at the end.
std::u16string NormalKey(std::u16string_view path) {
  std::u16string out;
  for (char16_t c : path) {
    // Skips a backslash at the start or after another one, so `\a\\b\` becomes `a\b` once the loop
    // below has cut the end, and then `A\B`.
    if (c == u'\\' && (out.empty() || out.back() == u'\\')) continue;
    out.push_back(c);
  }
  while (!out.empty() && out.back() == u'\\') out.pop_back();
  return FoldRegName(out);
}

struct Header {
  bool isHeader = false;
  bool isTarget = false;  // names the key (not deleting it)
};

Header ReadHeader(std::string_view line, const std::u16string& target) {
  const std::string_view t = Trim(line);
  if (t.empty() || t.front() != '[') return {};
  Header header{true, false};
  // A deleting or malformed header still counts as a header: it ends the section before it, and
  // the lines after it belong to no target.
  if (t.back() != ']' || t.size() < 2 || t[1] == '-') return header;
  const std::u16string path = NormalKey(Utf16(t.substr(1, t.size() - 2)));
  const std::u16string root = FoldRegName(Utf16(kRoot));
  // With target `SOFT`, `[hkey_local_machine\Soft\]` gives `HKEY_LOCAL_MACHINE\SOFT`: the root
  // takes 18 units, unit 18 is the backslash and the rest equals the target. The size test comes
  // first because it keeps path[root.size()] in range; it also means the bare root never matches.
  header.isTarget = path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                    path[root.size()] == u'\\' && path.substr(root.size() + 1) == target;
  return header;
}

// The unescaped name of a value line `"name"=...`, or nothing for any other line.
std::optional<std::u16string> ValueName(std::string_view line) {
  const std::string_view t = Trim(line);
  if (t.empty() || t.front() != '"') return std::nullopt;
  std::string name;
  // Working on bytes is enough, as no byte of a multi-byte UTF-8 sequence equals a quote or a
  // backslash.
  for (size_t i = 1; i < t.size(); ++i) {
    if (t[i] == '\\' && i + 1 < t.size()) {
      name.push_back(t[++i]);
    } else if (t[i] == '"') {
      return Utf16(name);
    } else {
      name.push_back(t[i]);
    }
  }
  return std::nullopt;
}

// Hex data goes on in the next line when the line's data ends with a backslash.
bool Continues(std::string_view line) {
  std::string_view t = Trim(line);
  if (const size_t comment = t.find(';'); comment != std::string_view::npos) {
    t = Trim(t.substr(0, comment));
  }
  return !t.empty() && t.back() == '\\';
}

// Each view keeps its line ending, so joining the views gives the text back unchanged. They point
// into text, which must outlive them.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const size_t length = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return lines;
}

std::string EscapedName(std::u16string_view name) {
  std::string out;
  for (char c : Utf8(name)) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

std::string ValueLine(const RegBinaryValue& value, std::string_view eol) {
  std::string line = "\"" + EscapedName(value.name) + "\"=hex:";
  // Room for a comma, two digits and the terminating zero. Bytes 1 and 255 come out as `01,ff`;
  // empty data leaves a bare `hex:`.
  char byte[4];
  for (size_t i = 0; i < value.data.size(); ++i) {
    std::snprintf(byte, sizeof byte, i == 0 ? "%02x" : ",%02x", value.data[i]);
    line += byte;
  }
  return line + std::string(eol);
}

struct Decoded {
  bool ok = false;
  bool utf16 = false;
  std::string mark;  // a UTF-8 byte-order mark kept in front
  std::string text;
};

Decoded Decode(std::span<const uint8_t> file) {
  Decoded d;
  if (file.size() >= 2 && file[0] == kUtf16Mark[0] && file[1] == kUtf16Mark[1]) {
    // The mark and whole units make an even size. An odd one is the only input that leaves ok
    // false.
    if (file.size() % 2 != 0) return d;
    std::u16string units((file.size() - 2) / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
      units[i] = static_cast<char16_t>(file[2 + 2 * i] | (file[3 + 2 * i] << 8));
    }
    d.utf16 = true;
    d.text = Utf8(units);
  } else {
    d.text.assign(file.begin(), file.end());
    if (d.text.starts_with(kUtf8Mark)) {
      d.mark = kUtf8Mark;
      d.text.erase(0, kUtf8Mark.size());
    }
  }
  d.ok = true;
  return d;
}

// Takes from d only the encoding and the mark; the content comes from text, the edited copy.
std::vector<uint8_t> Encode(const Decoded& d, const std::string& text) {
  std::vector<uint8_t> out;
  if (d.utf16) {
    out.assign(std::begin(kUtf16Mark), std::end(kUtf16Mark));
    for (char16_t u : Utf16(text)) {
      out.push_back(static_cast<uint8_t>(u & 0xFF));
      out.push_back(static_cast<uint8_t>(u >> 8));
    }
    return out;
  }
  out.assign(d.mark.begin(), d.mark.end());
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

bool IsSetHere(const std::u16string& name, const std::vector<RegBinaryValue>& values) {
  const std::u16string folded = FoldRegName(name);
  return std::any_of(values.begin(), values.end(),
                     [&](const RegBinaryValue& v) { return FoldRegName(v.name) == folded; });
}

}  // namespace

RegFileEdit SetRegFileBinaryValues(std::span<const uint8_t> file, std::u16string_view keyPath,
                                   const std::vector<RegBinaryValue>& values) {
  RegFileEdit edit;
  const std::u16string target = NormalKey(keyPath);
  // The header is written with the caller's spelling of the path, while comparisons use the folded
  // target.
  const std::string keyLine = "[" + std::string(kRoot) + "\\" + Utf8(keyPath) + "]";
  const Decoded decoded = Decode(file);
  if (!decoded.ok) {
    edit.error = "not a text file";
    return edit;
  }
  const std::vector<std::string_view> lines = Lines(decoded.text);
  // An empty file passes this test and gets its header after the loop.
  if (!lines.empty() && Trim(lines.front()) != kHeader && Trim(lines.front()) != kOldHeader) {
    edit.error = "no registry file (its first line is not \"" + std::string(kHeader) + "\")";
    return edit;
  }
  // New lines follow the ending of the first line; a file with no line break gets LF.
  const std::string eol = !lines.empty() && lines.front().ends_with("\r\n") ? "\r\n" : "\n";
  std::string text;
  bool inTarget = false;
  bool dropping = false;  // inside an assignment being replaced, continuation lines included
  for (const std::string_view line : lines) {
    // This test precedes the others so that a continuation line goes with the assignment it
    // belongs to and is not examined as a header or value.
    if (dropping) {
      dropping = Continues(line);
      continue;
    }
    if (const Header header = ReadHeader(line, target); header.isHeader) {
      inTarget = header.isTarget;
    } else if (inTarget) {
      if (const std::optional<std::u16string> name = ValueName(line);
          name && IsSetHere(*name, values)) {
        dropping = Continues(line);
        continue;
      }
    }
    text += line;
  }
  if (lines.empty()) text = std::string(kHeader) + eol;
  // Without this, the text appended next would run on from an unterminated last line.
  if (!text.empty() && text.back() != '\n') text += eol;
  // inTarget now tells whether the last header names the key. If not, the key is opened again,
  // even when values is empty, so the key is named in any case.
  if (!inTarget) text += eol + keyLine + eol;
  // If two entries share a name, both are written and the later one wins when the file is read.
  for (const RegBinaryValue& value : values) text += ValueLine(value, eol);
  edit.ok = true;
  edit.file = Encode(decoded, text);
  return edit;
}

}  // namespace halvo::os

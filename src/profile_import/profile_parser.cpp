/*
 * Turns the text of an equaliser profile into filters, a preamp sum and messages tied to line
 * numbers. ParseProfile cuts the text into lines and hands each to ParseLine, which drops the
 * comment, recognises the command and passes the body to ParsePreamp or ParseFilter. A filter line
 * goes through two stages: ParseValues collects the numbers as written, then CompleteFilter checks
 * them against the filter type. One Profile is passed down by reference, and its filters and
 * preamp change only after a line has passed its checks, so a skipped line leaves just its
 * message. ReadProfileFile stands apart: it loads the bytes and leaves the parsing to the caller.
 */
#include "profile_import/profile_parser.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

namespace halvo::profile_import {
namespace {

constexpr size_t kQuotedBytes = 40;  // longest piece of a line quoted in a message

// Folds ASCII letters only and ignores the locale, so bytes of UTF-8 sequences come back
// unchanged.
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The four-iterator form of std::equal also compares lengths, so "LS" does not match "LSC".
bool Equals(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return Lower(x) == Lower(y); });
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && Equals(text.substr(text.size() - suffix.size()), suffix);
}

// A newline is not in the set because ParseProfile has already cut the text there.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Returns a view into the same characters; a text of blanks only becomes empty.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The tokens are views into the caller's text, which must outlive them. Runs of blanks separate
// tokens without producing empty ones.
std::vector<std::string_view> Tokens(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && IsBlank(s[i])) ++i;
    const size_t start = i;
    while (i < s.size() && !IsBlank(s[i])) ++i;
    // Start and end coincide when trailing blanks ran to the end of the text; no token is left
    // then.
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

// A quoted piece of the text for a message: cut, control characters shown as '?'.
std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s.substr(0, kQuotedBytes)) {
    // Where char is signed, bytes from 0x80 up are negative and would fall below 0x20 without the
    // cast, turning UTF-8 text into question marks.
    out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
  }
  if (s.size() > kQuotedBytes) out += "...";
  return out + "\"";
}

// A finite decimal number in the C locale; a leading '+' is taken. `unit` may be glued to it.
std::optional<double> Number(std::string_view text, std::string_view unit = {}) {
  // "4dB" with unit dB becomes "4". A bare "dB" becomes empty and is rejected below.
  if (!unit.empty() && EndsWith(text, unit)) text.remove_suffix(unit.size());
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // std::from_chars takes no leading plus, so one is removed by hand; a second one, as in "++4",
  // is refused here.
  if (text.empty() || text.front() == '+') return std::nullopt;
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must use up the whole text: "0x10" stops after the 0 and is refused. The finite
  // check is needed because from_chars also reads "nan" and "inf".
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// %g keeps at most six significant digits and drops trailing zeros: 100.0 gives "100", 1e-9 gives
// "1e-09".
std::string Fmt(double v) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%g", v);
  return buffer;
}

// Q of a peaking section whose bandwidth is `octaves` between its half-gain frequencies.
double QOfBandwidth(double octaves) {
  // One octave gives r = 2 and Q = sqrt(2) / 1 = 1.414. Extreme widths leave the finite range:
  // 5000 octaves overflow r and end as NaN, and a tiny width makes r exactly 1 and Q infinite.
  // CompleteFilter's range check refuses both.
  const double r = std::exp2(octaves);
  return std::sqrt(r) / (r - 1.0);
}

struct TypeRow {
  const char* name;
  FilterType type;
  bool takesSlope;  // the shelf forms "LS 6dB", "LS 12dB"
};
// Several spellings share one type, and the spelling itself is not kept. A slope after a name
// without takesSlope, as in "LSC 6dB", reaches ParseValues and fails there as an unknown
// parameter.
constexpr TypeRow kTypes[] = {
    {"PK", FilterType::kPeaking, false},  {"PEQ", FilterType::kPeaking, false},
    {"LS", FilterType::kLowShelf, true},  {"LSC", FilterType::kLowShelf, false},
    {"HS", FilterType::kHighShelf, true}, {"HSC", FilterType::kHighShelf, false},
    {"LP", FilterType::kLowPass, false},  {"LPQ", FilterType::kLowPass, false},
    {"HP", FilterType::kHighPass, false}, {"HPQ", FilterType::kHighPass, false},
};

struct UnsupportedType {
  const char* name;
  const char* what;
};
// Names listed here get a warning that says what the filter is; a name in neither table is an
// error.
constexpr UnsupportedType kUnsupportedTypes[] = {
    {"NO", "notch"},
    {"AP", "all-pass"},
    {"BP", "band-pass"},
    {"LSQ", "low shelf with Q"},
    {"HSQ", "high shelf with Q"},
    {"NONE", "empty"},
};

// Commands of the format that an equaliser of fixed sections cannot carry.
constexpr const char* kOtherCommands[] = {
    "Channel", "Device", "Include", "GraphicEQ", "Convolution", "Delay", "Copy",
    "Eval",    "If",     "ElseIf",  "Else",      "EndIf",       "Stage", "LoudnessCorrection",
};

// Ties messages to one source line. It refers to the profile's own message list, so it must not
// outlive that profile.
struct LineResult {
  std::vector<Message>& messages;
  uint32_t line;
  void Say(Severity severity, std::string text) const {
    messages.push_back({line, severity, std::move(text)});
  }
};

// Accepts "-3", "-3dB" and "-3 dB". With no token, or with more than two, neither branch sets the
// gain and the line counts as malformed.
void ParsePreamp(std::string_view body, Profile& profile, const LineResult& out) {
  const std::vector<std::string_view> t = Tokens(body);
  std::optional<double> gain;
  if (t.size() == 1) gain = Number(t[0], "dB");
  if (t.size() == 2 && Equals(t[1], "dB")) gain = Number(t[0]);
  if (!gain) {
    out.Say(Severity::kError,
            "malformed preamp " + Quote(body) + " (expected Preamp: G dB); line skipped");
    return;
  }
  if (!(std::abs(*gain) <= kMaxProfileGainDb)) {
    out.Say(Severity::kError, "preamp beyond " + Fmt(kMaxProfileGainDb) + " dB; line skipped");
    return;
  }
  // Lines add up, so -3 and -1.5 give -4.5. The flag tells a preamp of 0 dB from no preamp at all.
  profile.preamp += *gain;
  profile.hasPreamp = true;
}

// The filter's parameters after its type: "Fc F Hz", "Gain G dB", "Q Q", "BW Oct B".
struct FilterValues {
  std::optional<double> freq;
  std::optional<double> gain;
  std::optional<double> q;
  std::optional<double> bandwidth;
};

// Reads key and value pairs in any order, starting at token i. On false, v may be partly filled,
// so the caller must discard it.
bool ParseValues(const std::vector<std::string_view>& t, size_t i, FilterValues& v,
                 const LineResult& out) {
  const auto fail = [&](const std::string& why) {
    out.Say(Severity::kError, why + "; line skipped");
    return false;
  };
  while (i < t.size()) {
    const std::string_view key = t[i++];
    // Each key only chooses where the value goes and which unit may follow; the code after the
    // chain then serves all keys alike. Q and BW leave the unit empty, so "2Hz" after Q is
    // malformed.
    std::optional<double>* slot = nullptr;
    std::string_view unit;
    if (Equals(key, "Fc")) {
      slot = &v.freq;
      unit = "Hz";
    } else if (Equals(key, "Gain")) {
      slot = &v.gain;
      unit = "dB";
    } else if (Equals(key, "Q")) {
      slot = &v.q;
    } else if (Equals(key, "BW")) {
      slot = &v.bandwidth;
      if (i < t.size() && Equals(t[i], "Oct")) ++i;
    } else {
      return fail("unknown filter parameter " + Quote(key));
    }
    if (i >= t.size()) return fail("no value after " + Quote(key));
    const std::optional<double> number = Number(t[i], unit);
    if (!number) return fail("malformed number " + Quote(t[i]) + " after " + Quote(key));
    ++i;
    // Takes a unit written as its own token, as in "105 Hz"; Number has already handled the glued
    // form "105Hz".
    if (!unit.empty() && i < t.size() && Equals(t[i], unit)) ++i;
    // A repeated key refuses the line instead of letting the later value win.
    if (slot->has_value()) return fail(Quote(key) + " given twice");
    *slot = number;
  }
  return true;
}

// Checks the values a type needs and fills the filter; false (with a message) when unusable.
bool CompleteFilter(const FilterValues& v, ProfileFilter& f, const LineResult& out) {
  const auto fail = [&](const std::string& why) {
    out.Say(Severity::kError, why + "; line skipped");
    return false;
  };
  if (!v.freq) return fail("filter without a frequency (Fc F Hz)");
  if (!(*v.freq > 0.0)) return fail("filter frequency must be above 0 Hz");
  if (!(*v.freq <= kMaxProfileFreqHz)) return fail("filter frequency above 1 MHz");
  f.freq = *v.freq;
  if (v.gain && !(std::abs(*v.gain) <= kMaxProfileGainDb)) {
    return fail("filter gain beyond " + Fmt(kMaxProfileGainDb) + " dB");
  }
  if (v.q && v.bandwidth) return fail("both Q and BW given");
  if (v.q && !(*v.q > 0.0)) return fail("Q must be above 0");
  if (v.bandwidth && !(*v.bandwidth > 0.0)) return fail("bandwidth must be above 0 octaves");
  const bool pass = f.type == FilterType::kLowPass || f.type == FilterType::kHighPass;
  // Notes are given only once the line is known to be used.
  std::vector<std::string> notes;
  if (pass) {
    if (v.gain) notes.push_back("a low- or high-pass filter has no gain; gain ignored");
  } else {
    if (!v.gain) return fail("filter without a gain (Gain G dB)");
    f.gain = *v.gain;
  }
  if (v.bandwidth) {
    // The converted value goes through the same range check below as a Q given directly.
    f.q = QOfBandwidth(*v.bandwidth);
    notes.push_back("bandwidth " + Fmt(*v.bandwidth) + " octaves taken as Q " + Fmt(f.q));
  } else if (v.q) {
    f.q = *v.q;
  } else if (f.type == FilterType::kPeaking) {
    // Only the peaking type insists on a width. Shelves and pass filters without one keep the
    // kButterworthQ that ProfileFilter starts with.
    return fail("peaking filter without Q or BW Oct");
  }
  // Written as a negated range so that NaN, which fails both comparisons, is refused too.
  if (!(f.q >= kMinProfileQ && f.q <= kMaxProfileQ)) {
    return fail("Q " + Fmt(f.q) + " outside " + Fmt(kMinProfileQ) + " ... " + Fmt(kMaxProfileQ));
  }
  // The given Q still stands in f.q and had to pass the range check; firstOrder marks the shelf as
  // one without a Q.
  if (f.firstOrder && (v.q || v.bandwidth)) notes.push_back("a 6 dB shelf has no Q; Q ignored");
  for (std::string& note : notes) out.Say(Severity::kNote, std::move(note));
  return true;
}

// Token 0 is the state, token 1 the type, then an optional shelf slope, then the parameter pairs.
// Each failure returns before the filter is stored.
void ParseFilter(std::string_view body, Profile& profile, const LineResult& out) {
  const std::vector<std::string_view> t = Tokens(body);
  ProfileFilter f;
  f.line = out.line;
  if (t.empty() || !(Equals(t[0], "ON") || Equals(t[0], "OFF"))) {
    out.Say(Severity::kError, "expected ON or OFF after \"Filter:\"; line skipped");
    return;
  }
  f.on = Equals(t[0], "ON");
  if (t.size() < 2) {
    out.Say(Severity::kError, "filter without a type; line skipped");
    return;
  }
  const TypeRow* row = nullptr;
  for (const TypeRow& r : kTypes) {
    if (Equals(t[1], r.name)) row = &r;
  }
  if (!row) {
    for (const UnsupportedType& u : kUnsupportedTypes) {
      if (Equals(t[1], u.name)) {
        out.Say(Severity::kWarning, std::string(u.what) + " filter " + Quote(t[1]) +
                                        " is not supported by the equaliser; line skipped");
        return;
      }
    }
    out.Say(Severity::kError, "unknown filter type " + Quote(t[1]) + "; line skipped");
    return;
  }
  f.type = row->type;
  size_t i = 2;
  if (row->takesSlope && i < t.size()) {
    std::optional<double> slope;
    // Tries "12 dB" as two tokens first, then "6dB" as one. If the token is no number, as with
    // "Fc", i stays put and ParseValues starts there.
    if (i + 1 < t.size() && Equals(t[i + 1], "dB") && (slope = Number(t[i]))) {
      i += 2;
    } else if ((slope = Number(t[i], "dB"))) {
      ++i;
    }
    if (slope && *slope != 6.0 && *slope != 12.0) {
      out.Say(Severity::kError, "shelf slope " + Quote(t[2]) +
                                    " is not supported (6 dB or 12 dB per octave); line skipped");
      return;
    }
    // A shelf without a slope is treated like one of 12 dB.
    f.firstOrder = slope && *slope == 6.0;
  }
  FilterValues values;
  if (!ParseValues(t, i, values, out) || !CompleteFilter(values, f, out)) return;
  if (!f.on) out.Say(Severity::kNote, "filter is OFF: written as an inactive band");
  // A filter that is OFF passes the same checks and is stored too, so the list keeps the order of
  // the text.
  profile.filters.push_back(f);
}

// "Filter", "Filter 3", "Filter3": the filter command with its optional number.
bool IsFilterCommand(std::string_view command) {
  if (command.size() < 6 || !Equals(command.substr(0, 6), "Filter")) return false;
  std::string_view number = Trim(command.substr(6));
  // all_of is true for an empty range, which lets a plain "Filter" through. "Filter x" and "Filter
  // 1 2" fail. The number's value is not used.
  return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void ParseLine(std::string_view line, Profile& profile, const LineResult& out) {
  // The comment goes first, so a colon inside it cannot be taken for the end of a command.
  const size_t hash = line.find('#');
  if (hash != std::string_view::npos) line = line.substr(0, hash);
  line = Trim(line);
  if (line.empty()) return;
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) {
    out.Say(Severity::kError, "expected COMMAND: ..., found " + Quote(line) + "; line skipped");
    return;
  }
  const std::string_view command = Trim(line.substr(0, colon));
  const std::string_view body = line.substr(colon + 1);
  if (Equals(command, "Preamp")) return ParsePreamp(body, profile, out);
  if (IsFilterCommand(command)) return ParseFilter(body, profile, out);
  for (const char* other : kOtherCommands) {
    if (Equals(command, other)) {
      out.Say(Severity::kWarning,
              "command " + Quote(command) + " is not supported by this import; line skipped");
      return;
    }
  }
  out.Say(Severity::kError, "unknown command " + Quote(command) + "; line skipped");
}

}  // namespace

// Gives one name per type, so a filter read as "PEQ" is named "PK". The final return is reached
// only by a value outside the enumerators.
const char* FilterTypeName(FilterType type) {
  switch (type) {
    case FilterType::kPeaking:
      return "PK";
    case FilterType::kLowShelf:
      return "LS";
    case FilterType::kHighShelf:
      return "HS";
    case FilterType::kLowPass:
      return "LP";
    case FilterType::kHighPass:
      return "HP";
  }
  return "?";
}

const char* SeverityName(Severity severity) {
  switch (severity) {
    case Severity::kNote:
      return "note";
    case Severity::kWarning:
      return "warning";
    case Severity::kError:
      return "error";
  }
  return "?";
}

Profile ParseProfile(std::string_view text) {
  Profile profile;
  if (text.size() > kMaxProfileBytes) {
    profile.fault = "larger than " + std::to_string(kMaxProfileBytes) + " bytes";
    return profile;
  }
  // Skips a UTF-8 byte order mark, which would otherwise become part of the first command's name.
  // On a shorter text substr returns what there is and the comparison fails.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  uint32_t number = 0;
  while (!text.empty()) {
    ++number;
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A newline at the very end leaves nothing, so it does not start another line.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Removed before the length check, so a CRLF ending does not count towards the limit.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kMaxProfileLineBytes) {
      profile.fault = "line " + std::to_string(number) + " longer than " +
                      std::to_string(kMaxProfileLineBytes) + " bytes";
      // Drops what earlier lines gave, so a refused profile carries no filters or messages beside
      // its fault.
      profile.filters.clear();
      profile.messages.clear();
      return profile;
    }
    ParseLine(line, profile, LineResult{profile.messages, number});
  }
  profile.ok = true;
  return profile;
}

ProfileFile ReadProfileFile(const char* path) {
  ProfileFile result;
  // The deleter closes the file on each return path; unique_ptr does not call it for a null
  // pointer.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "rb"), &std::fclose);
  if (!file) {
    result.fault = std::string("cannot open: ") + std::strerror(errno);
    return result;
  }
  std::string text;
  char buffer[16384];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
    // Checked before appending, so the text held in memory never exceeds the limit. A file of
    // exactly kMaxProfileBytes passes, as it does in ParseProfile.
    if (text.size() + got > kMaxProfileBytes) {
      result.fault = "larger than " + std::to_string(kMaxProfileBytes) + " bytes";
      return result;
    }
    text.append(buffer, got);
  }
  // fread returns 0 both at the end of the file and on an error; ferror tells them apart.
  if (std::ferror(file.get())) {
    result.fault = std::string("cannot read: ") + std::strerror(errno);
    return result;
  }
  result.ok = true;
  result.text = std::move(text);
  return result;
}

}  // namespace halvo::profile_import

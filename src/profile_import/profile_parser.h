// The parametric equaliser text format that measurement tools write and that correction profiles
// are published in (docs/import.md): "Preamp: G dB" and "Filter N: ON|OFF TYPE Fc F Hz [Gain G dB]
// [Q Q | BW Oct B]" lines, comments and other commands, which are reported and skipped.
//
// Parsing never fails on a line: every line it cannot use gives a message and is passed over. Only
// the whole text can be refused (too large, a line too long).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace halvo::profile_import {

inline constexpr size_t kMaxProfileBytes = 1024 * 1024;  // profiles are small; held in memory whole
inline constexpr size_t kMaxProfileLineBytes = 4096;     // line ending not counted
inline constexpr double kButterworthQ = 0.7071;          // the Q the format writes for 1/sqrt(2)
// Values beyond these describe no filter anyone means; such lines are refused rather than fitted.
inline constexpr double kMaxProfileGainDb = 100.0;  // gains and preamps, either sign
inline constexpr double kMaxProfileFreqHz = 1.0e6;
inline constexpr double kMinProfileQ = 0.001;
inline constexpr double kMaxProfileQ = 1000.0;

enum class FilterType { kPeaking, kLowShelf, kHighShelf, kLowPass, kHighPass };
[[nodiscard]] const char* FilterTypeName(FilterType type);  // "PK", "LS", "HS", "LP", "HP"

struct ProfileFilter {
  uint32_t line = 0;  // 1-based
  bool on = true;
  FilterType type = FilterType::kPeaking;
  double freq = 0.0;  // Hz
  double gain = 0.0;  // dB; 0 for the pass types
  double q = kButterworthQ;
  bool firstOrder = false;  // a 6 dB per octave shelf ("LS 6dB")
};

enum class Severity { kNote, kWarning, kError };
[[nodiscard]] const char* SeverityName(Severity severity);  // "note", "warning", "error"

struct Message {
  uint32_t line = 0;  // 1-based; 0 for the whole profile
  Severity severity = Severity::kNote;
  std::string text;  // one line, no trailing full stop
};

struct Profile {
  bool ok = false;
  std::string fault;    // when !ok: why the whole text is refused
  double preamp = 0.0;  // dB, the sum of every Preamp line
  bool hasPreamp = false;
  std::vector<ProfileFilter> filters;  // in text order, ON and OFF
  std::vector<Message> messages;       // in line order
};

// Parses the whole text. Refuses it (ok false) when it is over kMaxProfileBytes or a line is over
// kMaxProfileLineBytes; otherwise ok, with a message for every line that was not used as written.
[[nodiscard]] Profile ParseProfile(std::string_view text);

struct ProfileFile {
  bool ok = false;
  std::string text;   // when ok
  std::string fault;  // when !ok: "cannot open: REASON", "cannot read: REASON", "larger than ..."
};

// Reads a whole file (a narrow path as fopen takes it), refusing one over kMaxProfileBytes unread.
[[nodiscard]] ProfileFile ReadProfileFile(const char* path);

}  // namespace halvo::profile_import

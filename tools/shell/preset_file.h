// Preset files as the substitute shell reads them (docs/presets.md): UTF-8 text, "#" comments,
// blank lines, optional [NAME] sections and one "PARAMETER = VALUE" per line, where PARAMETER is a
// render-set name (any case) or a decimal identifier of the render set and VALUE a finite decimal
// number.
//
// A file is read and checked whole before anything is applied: ParsePreset either gives every
// change that applies, in file order, or the first fault with its line, and never half of a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CParamMap;

namespace halvo::shell {

// A larger file is refused unread: presets are small, and the whole file is held in memory.
inline constexpr size_t kMaxPresetFileBytes = 1024 * 1024;
// Longest line, its line ending not counted.
inline constexpr size_t kMaxPresetLineBytes = 4096;

struct PresetChange {
  uint32_t line = 0;      // 1-based line of the file
  uint32_t id = 0;        // render-set identifier
  const char* name = "";  // the table's spelling of the parameter, for messages
  double value = 0.0;     // finite
};

struct PresetFault {
  uint32_t line = 0;   // 1-based; 0 when the fault belongs to the whole file
  std::string reason;  // one line, no trailing full stop
};

struct PresetText {
  bool ok = false;
  std::string text;   // the whole file when ok
  PresetFault fault;  // when !ok
};

struct PresetParse {
  bool ok = false;
  std::vector<PresetChange> changes;  // when ok: the lines that apply, in file order
  PresetFault fault;                  // when !ok
};

// Reads the whole file at path (a narrow text as the C library's fopen takes it). Fails for a
// missing or unreadable file and for one over kMaxPresetFileBytes, which is not read further.
[[nodiscard]] PresetText ReadPresetFile(const char* path);

// Checks every line of text and selects the lines that apply: with an empty section, all of them;
// otherwise those before the first section line and those of the section named `section` (names
// compared in any ASCII case), which must exist. renderSet is built.
[[nodiscard]] PresetParse ParsePreset(std::string_view text, std::string_view section,
                                      const CParamMap& renderSet);

// "FILE:LINE: REASON", or "FILE: REASON" for a fault of the whole file.
[[nodiscard]] std::string DescribeFault(std::string_view file, const PresetFault& fault);

}  // namespace halvo::shell

// The work of halvofx's commands, writing their report to the streams they are given.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OrvasonicIntelHaswell.h"
#include "command_context.h"
#include "parameter_catalogue.h"

namespace halvo::halvofx {

struct ParameterChange {
  uint32_t id = 0;
  std::string name;  // the table's spelling
  double value = 0.0;
};

// The exported functions that `set` uses.
struct SessionFunctions {
  HalvoFX_InitializeFn initialize = nullptr;
  HalvoFX_UninitializeFn uninitialize = nullptr;
  HalvoFX_SetParameterFn setParameter = nullptr;
};

// Prints "ID<tab>NAME" for every render parameter whose name matches pattern (name_pattern.h), in
// ascending identifier order. kExitFailed, with a message on err, when nothing matches.
int RunList(const ParameterCatalogue& catalogue, std::string_view pattern, std::FILE* out,
            std::FILE* err);

// Opens one handle, applies the changes in order and closes the handle. Stops at the first change
// the library does not confirm: kExitFailed, with a message on err naming it and counting the
// changes not sent. Each change confirmed is reported on out.
int RunSet(const SessionFunctions& library, const std::vector<ParameterChange>& changes,
           std::FILE* out, std::FILE* err);

// Hands the preset file (and the section, when given) to LoadParametersFromFile, converted to
// UTF-16 from the ANSI code page of the command line. kExitFailed, with a message on err, when
// the library answers anything but S_OK; the shell module writes the reason on the error stream
// itself.
int RunLoad(LoadParametersFromFileFn load, const std::string& file,
            const std::optional<std::string>& section, std::FILE* out, std::FILE* err);

}  // namespace halvo::halvofx

// The work of halvofx's commands that reach the library, writing their report to the streams they
// are given. The command files under commands/ read the line and call these.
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
#include "session.h"

namespace halvo::halvofx {

struct ParameterChange {
  const CatalogueEntry* entry = nullptr;  // handled by the engine
  double value = 0.0;
};

// The sample rate of the live engine: every session is initialised at it.
inline constexpr double kSessionRate = 48000.0;

// Prints "ID<tab>NAME<tab>KIND" for every render parameter whose name matches pattern
// (name_pattern.h), in ascending identifier order: KIND is the kind and unit of a parameter the
// engine handles ("gain dB", "flag"; ", no block" for one that sends none) or "not handled".
// kExitFailed, with a message on err, when nothing matches.
int RunList(const ParameterCatalogue& catalogue, std::string_view pattern, std::FILE* out,
            std::FILE* err);

// Applies the changes in order on one session. Stops at the first change the library does not
// confirm: kExitFailed, with a message on err naming it and counting the changes not sent. Each
// change confirmed is reported on out with the value the engine applied
// ("RNDR_BAND6_GAIN (92) = 18 dB (asked 1000; limited to -18..18)").
int RunSet(const LibrarySession& session, const std::vector<ParameterChange>& changes,
           std::FILE* out, std::FILE* err);

// Hands the preset file (and the section, when given) to LoadParametersFromFile, converted to
// UTF-16 from the ANSI code page of the command line. kExitFailed, with a message on err, when
// the library answers anything but S_OK; the shell module writes the reason on the error stream
// itself.
int RunLoad(LoadParametersFromFileFn load, const std::string& file,
            const std::optional<std::string>& section, std::FILE* out, std::FILE* err);

}  // namespace halvo::halvofx

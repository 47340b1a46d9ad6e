/*
 * The list, set and load commands do their work here, each returning kExitDone or kExitFailed and
 * writing to the streams passed in. RunList only reads the catalogue, RunSet sends changes one by
 * one through an open session, and RunLoad passes a file name to the library function it is given.
 * Results go to out and failures to err.
 */
#include "commands.h"

#include "name_pattern.h"
#include "os/text.h"
#include "value_text.h"

namespace halvo::halvofx {
namespace {

// The command line's narrow text as the UTF-16 text LoadParametersFromFile takes; nothing when it
// does not convert.
std::optional<std::u16string> Wide(const std::string& text) {
  // The first call has no buffer and only measures. The second is told of one element more than
  // the length, which is the string's own terminator, so the converter has room to write its
  // closing zero.
  const os::TextConversion needed = os::AnsiToUtf16(text.c_str(), nullptr, 0);
  if (!needed.ok) return std::nullopt;
  std::u16string wide(needed.length, u'\0');
  if (!os::AnsiToUtf16(text.c_str(), wide.data(), wide.size() + 1).ok) return std::nullopt;
  return wide;
}

std::string KindText(const CatalogueEntry& entry) {
  // This test must come first, because the lines below dereference entry.info.
  if (!entry.Handled()) return "not handled";
  const std::string unit = orvasonic::UnitOf(entry.info->kind);
  const bool block = entry.info->blockId != orvasonic::kNoBlockId;
  return std::string(KindName(entry.info->kind)) + (unit.empty() ? "" : " " + unit) +
         (block ? "" : ", no block");
}

}  // namespace

int RunList(const ParameterCatalogue& catalogue, std::string_view pattern, std::FILE* out,
            std::FILE* err) {
  size_t shown = 0;
  for (const CatalogueEntry& entry : catalogue.Entries()) {
    if (!NameMatches(pattern, entry.name)) continue;
    std::fprintf(out, "%u\t%s\t%s\n", entry.id, entry.name, KindText(entry).c_str());
    ++shown;
  }
  if (shown == 0) {
    // A string_view need not end in a zero, so its length is passed as the precision.
    std::fprintf(err, "halvofx: no render parameter matches \"%.*s\"\n",
                 static_cast<int>(pattern.size()), pattern.data());
    return kExitFailed;
  }
  return kExitDone;
}

int RunSet(const LibrarySession& session, const std::vector<ParameterChange>& changes,
           std::FILE* out, std::FILE* err) {
  for (size_t i = 0; i < changes.size(); ++i) {
    const ParameterChange& change = changes[i];
    const CatalogueEntry& entry = *change.entry;
    // The text is worked out from the parameter's info and the session rate before the change is
    // sent; it is not read back from the session.
    const std::string text = ChangeText(entry.name, *entry.info, change.value, kSessionRate);
    if (session.Set(entry.id, change.value)) {
      std::fprintf(out, "%s\n", text.c_str());
      continue;
    }
    // The library answers false for a parameter without a block although the engine kept it.
    if (entry.info->blockId == orvasonic::kNoBlockId) {
      std::fprintf(out, "%s (kept; no block is sent for it)\n", text.c_str());
      continue;
    }
    std::fprintf(err,
                 "halvofx: setting %s (%u) to %s failed: the library did not confirm it (the "
                 "effect module did not take its block)\n",
                 entry.name, entry.id, NumberText(change.value).c_str());
    // If the second of four changes fails, i is 1 and 4 - 1 - 1 = 2 are reported as not sent.
    // Changes before it stay applied; a failure on the last one leaves 0 and no line.
    if (const size_t rest = changes.size() - i - 1; rest > 0) {
      std::fprintf(err, "halvofx: %u later change%s not sent\n", static_cast<unsigned>(rest),
                   rest == 1 ? " was" : "s were");
    }
    return kExitFailed;
  }
  return kExitDone;
}

int RunLoad(LoadParametersFromFileFn load, const std::string& file,
            const std::optional<std::string>& section, std::FILE* out, std::FILE* err) {
  const std::optional<std::u16string> wideFile = Wide(file);
  std::optional<std::u16string> wideSection;
  if (section) wideSection = Wide(*section);
  // An empty wideSection can mean that no section was given or that it did not convert, so the
  // original section decides which.
  if (!wideFile || (section && !wideSection)) {
    std::fputs("halvofx: the file or section name is not text of this system\n", err);
    return kExitFailed;
  }
  const int32_t result = load(wideFile->c_str(), 0, wideSection ? wideSection->c_str() : nullptr);
  const std::string shown = section ? file + " [" + *section + "]" : file;
  if (result != HALVOFX_S_OK) {
    // The cast prints the signed result as its bit pattern: -1 shows as 0xffffffff.
    std::fprintf(err, "halvofx: loading %s failed (0x%08x)\n", shown.c_str(),
                 static_cast<unsigned>(result));
    return kExitFailed;
  }
  std::fprintf(out, "loaded %s\n", shown.c_str());
  return kExitDone;
}

}  // namespace halvo::halvofx

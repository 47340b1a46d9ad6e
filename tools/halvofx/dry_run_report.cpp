/*
 * Renders the steps of a dry run as text for a stream or as one JSON object. Both forms walk the
 * steps in order, stop early for a step without a block, and share the helpers that format words,
 * classify them as fractions and count the zeros after the record. The helpers that read the
 * request or the record expect a step whose sendsBlock is true. Nothing here changes a step or
 * computes a block.
 */
#include "dry_run_report.h"

#include <cinttypes>
#include <string>

#include "device/AdspDevice.h"
#include "engine/word_kinds.h"
#include "metadata_json.h"
#include "value_text.h"

namespace halvo::halvofx {
namespace {

// Dividing a Q31 word by this gives its fraction: 1073741824 becomes 0.5 and -2147483648 becomes
// -1.0.
constexpr double kQ31Scale = 2147483648.0;  // 2^31
constexpr int kBytesPerLine = 16;

// The bounds check comes first because payloadWords is empty when no layout was found for the
// parameter; such words are shown without a fraction.
bool IsFraction(const DryRunStep& step, size_t i) {
  return i < step.payloadWords.size() &&
         orvasonic::CoefsWordKind(step.payloadWords[i]) == orvasonic::WordKind::kQ31;
}

// The cast shows the two's complement pattern, so -1 gives 0xffffffff. The text is at most ten
// characters and fits with its terminator.
std::string Hex(int32_t w) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08" PRIx32, static_cast<uint32_t>(w));
  return text;
}

// Lower-case hex, the bytes apart (text) or run together (JSON).
std::string HexBytes(const std::vector<uint8_t>& bytes, size_t from, size_t count,
                     const char* separator = " ") {
  std::string text;
  char byte[4];
  // Stops at whichever comes first, count or the end of the bytes, so a caller may ask for a full
  // line at the tail: from 16 with count 16 on 29 bytes gives 13 bytes.
  for (size_t i = from; i < from + count && i < bytes.size(); ++i) {
    // Written before each byte but the first, which leaves no separator at the end.
    if (i != from) text += separator;
    std::snprintf(byte, sizeof byte, "%02x", bytes[i]);
    text += byte;
  }
  return text;
}

// The record vector stops at the end of the block; the rest of the fixed-size request is zeros.
// The subtraction is unsigned, so the record must not be longer than the request. For a step
// without a block it would count the entire request.
uint32_t TrailingZeros(const DryRunStep& step) {
  return kAdspParameterRequestBytes - static_cast<uint32_t>(step.record.size());
}

void PrintWords(const DryRunStep& step, std::FILE* out) {
  for (size_t i = 0; i < step.payload.size(); ++i) {
    const int32_t w = step.payload[i];
    // -1 stands for a payload word whose place in Coefs is not known; the JSON form uses the same
    // mark.
    const int coefsWord = i < step.payloadWords.size() ? step.payloadWords[i] : -1;
    std::fprintf(out, "    %2zu  Coefs %3d  %11" PRId32 "  %s", i, coefsWord, w, Hex(w).c_str());
    if (IsFraction(step, i)) std::fprintf(out, "  %.10f", w / kQ31Scale);
    std::fputc('\n', out);
  }
}

// Reserved, One and Zero are printed as literals because RequestFields carries only the fields
// that are set per request.
void PrintRequest(const DryRunStep& step, const DryRunReportOptions& options, std::FILE* out) {
  const RequestFields& r = step.request;
  std::fprintf(out,
               "  request header: moduleId %" PRIu32 ", instance %" PRIu32 ", command %" PRId32
               " (SetParameter), totalSize %" PRIu32 "\n",
               r.moduleId, r.instance, r.command, r.totalSize);
  std::fprintf(out,
               "  record: Reserved 0, BlockId %" PRIu32 ", One 1, Zero 0, BlockSize %" PRIu32
               ", then the block and %" PRIu32 " zero bytes\n",
               r.blockId, r.blockSize, TrailingZeros(step));
  if (!options.bytes) return;
  std::fputs("  record bytes:\n", out);
  for (size_t at = 0; at < step.record.size(); at += kBytesPerLine) {
    std::fprintf(out, "    %05zx  %s\n", at, HexBytes(step.record, at, kBytesPerLine).c_str());
  }
  std::fprintf(out, "    (%" PRIu32 " zero bytes follow)\n", TrailingZeros(step));
}

}  // namespace

void PrintDryRun(const std::vector<DryRunStep>& steps, const DryRunReportOptions& options,
                 std::FILE* out) {
  for (const DryRunStep& step : steps) {
    std::fprintf(out, "%s\n",
                 ChangeText(step.entry->name, *step.entry->info, step.asked, options.fs).c_str());
    // Must come before the block and request are printed: in such a step those fields still hold
    // their defaults.
    if (!step.sendsBlock) {
      std::fputs("  no block: the engine keeps the value and sends nothing for it\n", out);
      continue;
    }
    std::fprintf(out, "  block %" PRIu32 ": %zu word%s\n", step.blockId, step.payload.size(),
                 step.payload.size() == 1 ? "" : "s");
    PrintWords(step, out);
    PrintRequest(step, options, out);
  }
}

nlohmann::json DryRunJson(const std::vector<DryRunStep>& steps,
                          const DryRunReportOptions& options) {
  nlohmann::json changes = nlohmann::json::array();
  for (const DryRunStep& step : steps) {
    const orvasonic::ParameterInfo& info = *step.entry->info;
    // The applied value falls back to the asked one when no limit took effect. Asked 20 with
    // limitedTo 18 gives applied 18 and limited true; asked 10 with limitedTo empty gives applied
    // 10 and limited false.
    nlohmann::json change = {{"id", step.entry->id},
                             {"name", step.entry->name},
                             {"asked", NumberJson(step.asked)},
                             {"applied", NumberJson(step.limitedTo.value_or(step.asked))},
                             {"limited", step.limitedTo.has_value()},
                             {"unit", orvasonic::UnitOf(info.kind)},
                             {"limits", LimitsJson(info.limits, options.fs)}};
    if (!step.sendsBlock) {
      // Both keys are written as null instead of being left out, so a reader finds the same keys
      // in each change.
      change["block"] = nullptr;
      change["request"] = nullptr;
      changes.push_back(change);
      continue;
    }
    nlohmann::json words = nlohmann::json::array();
    for (size_t i = 0; i < step.payload.size(); ++i) {
      nlohmann::json word = {
          {"coefsWord", i < step.payloadWords.size() ? step.payloadWords[i] : -1},
          {"value", step.payload[i]},
          {"hex", Hex(step.payload[i])}};
      // Null for words that are not Q31, so each word object has the same four keys.
      word["fraction"] = IsFraction(step, i) ? nlohmann::json(step.payload[i] / kQ31Scale)
                                             : nlohmann::json(nullptr);
      words.push_back(word);
    }
    change["block"] = {{"id", step.blockId}, {"words", words}};
    const RequestFields& r = step.request;
    change["request"] = {{"header",
                          {{"moduleId", r.moduleId},
                           {"instance", r.instance},
                           {"command", r.command},
                           {"totalSize", r.totalSize}}},
                         {"record",
                          {{"reserved", 0},
                           {"blockId", r.blockId},
                           {"one", 1},
                           {"zero", 0},
                           {"blockSize", r.blockSize}}},
                         {"trailingZeroBytes", TrailingZeros(step)}};
    if (options.bytes) {
      // The empty separator runs the digits together: 29 bytes become 58 characters. The zeros
      // after them appear only as trailingZeroBytes.
      change["request"]["recordBytes"] = HexBytes(step.record, 0, step.record.size(), "");
    }
    changes.push_back(change);
  }
  return {{"fs", options.fs}, {"changes", changes}};
}

}  // namespace halvo::halvofx

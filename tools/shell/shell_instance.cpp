#include "shell_instance.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "control_module.h"
#include "messages/quoted_text.h"
#include "os/text.h"
#include "params/ParamMap.h"
#include "preset_file.h"

namespace halvo::shell {
namespace {

// HalvoFX_Preset_RegisterFile defines no flags.
constexpr uint32_t kNoFlags = 0;
constexpr char kNothingApplied[] = "; nothing applied";

struct Instance {
  std::mutex calls;  // one call at a time on the control handle
  std::unique_ptr<ControlModule> control;
};

// Open instances by number. A number is handed out once, so a stale one finds nothing; a call in
// progress keeps its instance alive after a concurrent CloseInstance until it returns.
class InstanceTable {
 public:
  uintptr_t Add(std::shared_ptr<Instance> instance) {
    const std::lock_guard lock(m_Mutex);
    const uintptr_t number = ++m_nLastNumber;
    m_Instances.emplace(number, std::move(instance));
    return number;
  }

  std::shared_ptr<Instance> Find(uintptr_t number) {
    const std::lock_guard lock(m_Mutex);
    const auto found = m_Instances.find(number);
    return found != m_Instances.end() ? found->second : nullptr;
  }

  std::shared_ptr<Instance> Remove(uintptr_t number) {
    const std::lock_guard lock(m_Mutex);
    auto node = m_Instances.extract(number);
    return node.empty() ? nullptr : std::move(node.mapped());
  }

 private:
  std::mutex m_Mutex;
  uintptr_t m_nLastNumber = 0;
  std::map<uintptr_t, std::shared_ptr<Instance>> m_Instances;
};

InstanceTable& Instances() {
  static InstanceTable table;
  return table;
}

// One whole line per call, so that lines of concurrent callers do not mix.
void Report(const std::string& message) {
  std::fprintf(stderr, "%s%s\n", kMessagePrefix, message.c_str());
}

// The file's text is UTF-8; the caller's section name is in the ANSI code page. Null or empty:
// no section.
bool SectionAsUtf8(const char* section, std::string& utf8) {
  utf8.clear();
  if (section == nullptr || section[0] == '\0') return true;
  const os::TextConversion units = os::AnsiToUtf16(section, nullptr, 0);
  if (!units.ok) return false;
  std::u16string wide(units.length, u'\0');
  if (!os::AnsiToUtf16(section, wide.data(), wide.size() + 1).ok) return false;
  const os::TextConversion bytes = os::Utf16ToUtf8(wide, nullptr, 0);
  if (!bytes.ok) return false;
  utf8.assign(bytes.length, '\0');
  return os::Utf16ToUtf8(wide, utf8.data(), utf8.size() + 1).ok;
}

std::string FormatValue(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// Applies the changes in order and stops at the first one the control library does not take.
bool Apply(const ControlModule& control, std::string_view file,
           const std::vector<PresetChange>& changes) {
  for (size_t i = 0; i < changes.size(); ++i) {
    const PresetChange& change = changes[i];
    if (control.SetParameter(change.id, change.value)) continue;
    std::string message = DescribeFault(
        file, {change.line, std::string("the control library did not take ") +
                                halvo::TamedText(change.name) + " = " + FormatValue(change.value)});
    if (const size_t rest = changes.size() - i - 1; rest > 0) {
      message += "; " + std::to_string(rest) + (rest == 1 ? " later change" : " later changes") +
                 " not applied";
    }
    Report(message);
    return false;
  }
  return true;
}

bool Register(uintptr_t number, const char* file, const char* section, uint32_t flags) {
  const std::shared_ptr<Instance> instance = Instances().Find(number);
  if (!instance) {
    Report("HalvoFX_Preset_RegisterFile: no open instance " + std::to_string(number));
    return false;
  }
  if (flags != kNoFlags) {
    Report("HalvoFX_Preset_RegisterFile: flags " + std::to_string(flags) + " not supported (0)");
    return false;
  }
  if (file == nullptr || file[0] == '\0') {
    Report("HalvoFX_Preset_RegisterFile: no preset file named");
    return false;
  }
  std::string sectionUtf8;
  if (!SectionAsUtf8(section, sectionUtf8)) {
    Report(DescribeFault(file, {0, "the section name is not text"}) + kNothingApplied);
    return false;
  }
  const PresetText text = ReadPresetFile(file);
  if (!text.ok) {
    Report(DescribeFault(file, text.fault) + kNothingApplied);
    return false;
  }
  CParamMap renderSet(params::kRenderSet);
  if (!renderSet.Build()) throw std::bad_alloc();
  const PresetParse preset = ParsePreset(text.text, sectionUtf8, renderSet);
  if (!preset.ok) {
    Report(DescribeFault(file, preset.fault) + kNothingApplied);
    return false;
  }
  const std::lock_guard lock(instance->calls);
  return Apply(*instance->control, file, preset.changes);
}

}  // namespace

uintptr_t OpenInstance(const char* text) noexcept {
  try {
    const std::string_view prefix = kExternalModulePrefix;
    if (text == nullptr || std::strncmp(text, prefix.data(), prefix.size()) != 0) return 0;
    const char* const path = text + prefix.size();
    auto instance = std::make_shared<Instance>();
    instance->control = ControlModule::Open(path);
    // The control library reports why it gives no handle (no DSP device, no shared state).
    if (!instance->control) return 0;
    return Instances().Add(std::move(instance));
  } catch (...) {
    return 0;  // out of memory: no instance, and nothing held
  }
}

bool RegisterPresetFile(uintptr_t instance, const char* file, const char* section,
                        uint32_t flags) noexcept {
  try {
    return Register(instance, file, section, flags);
  } catch (...) {
    std::fputs("OrvasonicAPOShell64: out of memory while reading the preset; nothing applied\n",
               stderr);
    return false;
  }
}

void CloseInstance(uintptr_t instance) noexcept {
  try {
    // The handle closes when the last call using the instance returns.
    static_cast<void>(Instances().Remove(instance));
  } catch (...) {
    // Only taking the table's lock can throw; the instance then stays open.
  }
}

}  // namespace halvo::shell

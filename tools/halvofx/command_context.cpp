/*
 * Holds the command chosen during the parse and runs it afterwards, loads the control library on
 * demand and shapes error messages. Choose must come before RunChosen, and it also sets the
 * command name that the hint of UsageError shows.
 */
#include "command_context.h"

#include "library.h"

namespace halvo::halvofx {

CommandContext::CommandContext(std::FILE* outStream, std::FILE* errStream,
                               const ParameterCatalogue& parameters)
    : out(outStream), err(errStream), catalogue(parameters) {}

// Defined here because the header only declares HostedLibrary, and unique_ptr needs the complete
// type to delete it.
CommandContext::~CommandContext() = default;

void CommandContext::Choose(std::string command, std::function<int()> work) {
  m_sCommand = std::move(command);
  m_Work = std::move(work);
}

int CommandContext::RunChosen() {
  if (!m_Work) return UsageError("no command given");
  return m_Work();
}

int CommandContext::UsageError(const std::string& message) const {
  std::fprintf(err, "halvofx: %s\n", OneMessageLine(message).c_str());
  PrintUsageHint(err, m_sCommand);
  return kExitUsage;
}

HostedLibrary* CommandContext::Library() {
  // A library that failed to load is kept, so later calls print the same reason again without
  // another attempt.
  if (!m_pLibrary) m_pLibrary = std::make_unique<HostedLibrary>(libraryPath);
  if (!m_pLibrary->IsLoaded()) {
    std::fprintf(err, "halvofx: %s\n", m_pLibrary->Error().c_str());
    return nullptr;
  }
  return m_pLibrary.get();
}

std::string OneMessageLine(std::string_view message) {
  constexpr std::size_t kMaxMessageBytes = 400;
  std::size_t kept = message.size();
  if (kept > kMaxMessageBytes) {
    // The cut must not split a UTF-8 character, so it steps back over continuation bytes. If a
    // two-byte character fills bytes 399 and 400, kept drops to 399 and the character is left out
    // whole.
    kept = kMaxMessageBytes;
    while (kept > 0 && (static_cast<unsigned char>(message[kept]) & 0xC0) == 0x80) --kept;
  }
  std::string line;
  for (const char c : message.substr(0, kept)) {
    line += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
  }
  if (kept < message.size()) line += "...";
  return line;
}

void PrintUsageHint(std::FILE* err, const std::string& command) {
  const std::string shown = command.empty() ? "halvofx" : "halvofx " + command;
  std::fprintf(err, "Try '%s --help' for more information.\n", shown.c_str());
}

}  // namespace halvo::halvofx

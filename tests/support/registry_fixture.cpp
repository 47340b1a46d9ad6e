#include "support/registry_fixture.h"

#include <cstdio>
#include <cstring>

namespace halvo::testing {
namespace {

constexpr char kLineEnd[] = "\r\n";

std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '\\' || c == '"') {
      quoted += '\\';
    }
    quoted += c;
  }
  return quoted + "\"";
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
    s.remove_prefix(1);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

}  // namespace

std::string GeneralKeyRegText(std::string_view valueLines) {
  return std::string(kRegFileHeader) + kGeneralKeyHeader + std::string(valueLines);
}

std::string RegDwordLine(std::string_view name, uint32_t value) {
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08x", value);
  return Quoted(name) + "=dword:" + digits + kLineEnd;
}

std::string RegBinaryLine(std::string_view name, std::span<const uint8_t> bytes) {
  std::string line = Quoted(name) + "=hex:";
  for (size_t i = 0; i < bytes.size(); ++i) {
    char byte[4];
    std::snprintf(byte, sizeof byte, i == 0 ? "%02x" : ",%02x", bytes[i]);
    line += byte;
  }
  return line + kLineEnd;
}

std::string RegDoubleLine(std::string_view name, double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  uint8_t bytes[8];
  for (size_t i = 0; i < sizeof bytes; ++i) {
    bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
  }
  return RegBinaryLine(name, bytes);
}

std::string RegStringLine(std::string_view name, std::string_view utf8Text) {
  return Quoted(name) + "=" + Quoted(utf8Text) + kLineEnd;
}

std::string RegDeleteValueLine(std::string_view name) {
  return Quoted(name) + "=-" + kLineEnd;
}

std::vector<std::string> RegTextKeys(std::string_view regText) {
  std::vector<std::string> keys;
  while (!regText.empty()) {
    const size_t end = std::min(regText.find('\n'), regText.size());
    const std::string_view line = Trim(regText.substr(0, end));
    regText.remove_prefix(std::min(end + 1, regText.size()));
    const size_t close = line.rfind(']');
    if (line.starts_with('[') && !line.starts_with("[-") && close != std::string_view::npos) {
      keys.emplace_back(line.substr(1, close - 1));
    }
  }
  return keys;
}

ScopedRegistryFixture::ScopedRegistryFixture(std::string_view regText)
    : keys_(RegTextKeys(regText)) {
  Install(regText);
}

ScopedRegistryFixture::~ScopedRegistryFixture() {
  Uninstall();
}

}  // namespace halvo::testing

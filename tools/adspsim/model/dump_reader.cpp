/*
 * Turns the text of a state dump back into a SimulatorState by recursive descent. ParseDump moves
 * one Reader over the text and hands the same Reader to ReadModule and ReadBlocks for the nested
 * parts, so the read position is the only parsing state they share. Each step returns false on a
 * mismatch and the && chains stop there, which ends in nullopt and drops the partly filled state.
 * The members are read in a fixed sequence, so a dump with the same members in another order is
 * refused.
 */
#include "adspsim/model/dump_reader.h"

#include <cctype>
#include <charconv>
#include <climits>

namespace adspsim {
namespace {

// A strict reader of the JSON subset that the dump uses: objects, arrays, strings without escapes,
// integers and true/false. Every member is read in the order the dump writes it.
class Reader {
 public:
  explicit Reader(std::string_view text) : m_Text(text) {}

  // Moves past the character only on a match, so after a false result the caller can still try
  // another one, as List does with its closing character and the comma.
  bool Expect(char c) {
    SkipSpace();
    if (m_nAt >= m_Text.size() || m_Text[m_nAt] != c) return false;
    ++m_nAt;
    return true;
  }
  bool Peek(char c) {
    SkipSpace();
    return m_nAt < m_Text.size() && m_Text[m_nAt] == c;
  }
  bool String(std::string* value) {
    if (!Expect('"')) return false;
    const std::size_t end = m_Text.find('"', m_nAt);
    if (end == std::string_view::npos) return false;
    *value = std::string(m_Text.substr(m_nAt, end - m_nAt));
    // The search above stops at the first quote, so an escaped quote would cut the string short.
    // Any backslash is therefore refused instead of decoded.
    if (value->find('\\') != std::string::npos) return false;
    m_nAt = end + 1;
    return true;
  }
  bool Key(std::string_view name) {
    std::string key;
    return String(&key) && key == name && Expect(':');
  }
  // Both bounds are inclusive. Parsing stops at the first character that is no digit: "1.5" yields
  // 1 here, and the leftover ".5" then fails the caller's next Expect.
  bool Integer(int64_t* value, int64_t low, int64_t high) {
    SkipSpace();
    const char* begin = m_Text.data() + m_nAt;
    const char* end = m_Text.data() + m_Text.size();
    const auto [stop, result] = std::from_chars(begin, end, *value);
    if (result != std::errc() || *value < low || *value > high) return false;
    m_nAt += static_cast<std::size_t>(stop - begin);
    return true;
  }
  // Reads through 64 bits so that -1 and 4294967296 arrive as themselves and fail the range check
  // instead of wrapping.
  bool Unsigned(uint32_t* value) {
    int64_t number = 0;
    if (!Integer(&number, 0, UINT32_MAX)) return false;
    *value = static_cast<uint32_t>(number);
    return true;
  }
  bool Boolean(bool* value) {
    SkipSpace();
    for (const auto& [word, meaning] : {std::pair{"true", true}, std::pair{"false", false}}) {
      const std::string_view token(word);
      if (m_Text.substr(m_nAt, token.size()) == token) {
        m_nAt += token.size();
        *value = meaning;
        return true;
      }
    }
    return false;
  }
  // Calls `item` for each element of a list closed by `close`, separated by commas.
  template <typename Item>
  bool List(char close, Item item) {
    // The caller has already consumed the opening character. An empty list ends here without a
    // call to item; after a comma an item is required, so "[1,]" fails.
    if (Expect(close)) return true;
    do {
      if (!item()) return false;
    } while (Expect(','));
    return Expect(close);
  }
  bool AtEnd() {
    SkipSpace();
    return m_nAt == m_Text.size();
  }

 private:
  void SkipSpace() {
    // The cast matters: std::isspace is undefined for negative values, which a plain char can
    // hold.
    while (m_nAt < m_Text.size() && std::isspace(static_cast<unsigned char>(m_Text[m_nAt])))
      ++m_nAt;
  }
  std::string_view m_Text;
  std::size_t m_nAt = 0;
};

bool ReadBlocks(Reader& reader, ModuleState* module) {
  return reader.Expect('{') && reader.List('}', [&] {
    std::string key;
    uint32_t id = 0;
    if (!reader.String(&key) || !reader.Expect(':')) return false;
    const auto [end, result] = std::from_chars(key.data(), key.data() + key.size(), id);
    // The whole key must be a decimal number: "12x" stops before the end and an empty key has no
    // digits, so both are refused.
    if (result != std::errc() || end != key.data() + key.size()) return false;
    // Creates the entry before the list is read, so a block with no words is still present in the
    // map.
    std::vector<int32_t>& words = module->blocks[id];
    return reader.Expect('[') && reader.List(']', [&] {
      int64_t word = 0;
      if (!reader.Integer(&word, INT32_MIN, INT32_MAX)) return false;
      words.push_back(static_cast<int32_t>(word));
      return true;
    });
  });
}

bool ReadModule(Reader& reader, ModuleState* module) {
  return reader.Expect('{') && reader.Key("id") && reader.Unsigned(&module->id) &&
         reader.Expect(',') && reader.Key("enabled") && reader.Boolean(&module->enabled) &&
         reader.Expect(',') && reader.Key("counts") && reader.Expect('{') &&
         reader.List('}',
                     [&] {
                       std::string name;
                       return reader.String(&name) && reader.Expect(':') &&
                              reader.Unsigned(&module->counts[name]);
                     }) &&
         reader.Expect(',') && reader.Key("blocks") && ReadBlocks(reader, module) &&
         reader.Expect('}');
}

}  // namespace

// The pointer refers into modules, so it is valid only while this state lives and the vector is
// not changed. The first match wins.
const ModuleState* SimulatorState::Module(uint32_t id) const {
  for (const ModuleState& module : modules) {
    if (module.id == id) return &module;
  }
  return nullptr;
}

std::optional<SimulatorState> ParseDump(std::string_view text) {
  Reader reader(text);
  SimulatorState state;
  const bool parsed = reader.Expect('{') && reader.Key("modules") && reader.Expect('[') &&
                      reader.List(']',
                                  [&] {
                                    // The element is appended first and filled in place; nothing
                                    // else grows the vector while ReadModule holds the pointer.
                                    state.modules.emplace_back();
                                    return ReadModule(reader, &state.modules.back());
                                  }) &&
                      reader.Expect(',') && reader.Key("rejected") &&
                      reader.Unsigned(&state.rejected) && reader.Expect('}') && reader.AtEnd();
  if (!parsed) return std::nullopt;
  return state;
}

}  // namespace adspsim

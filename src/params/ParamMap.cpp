/*
 * Keeps one parameter set in a vector sorted by identifier and serves walks and lookups from it.
 * Build copies the entries from the compile-time tables in identifier order, on which both the
 * ascending walk and the binary search in FindById rest. First, Next and Build share the walk
 * position, where the vector's size stands for no walk.
 */
#include "params/ParamMap.h"

#include <algorithm>
#include <new>

namespace {

template <typename Char>
constexpr Char FoldAscii(Char c) {
  return (c >= Char('a') && c <= Char('z')) ? static_cast<Char>(c - Char('a') + Char('A')) : c;
}

// True when text (NUL-terminated) equals wanted, ASCII letters folded.
template <typename Char>
bool EqualsIgnoringAsciiCase(const Char* text, std::basic_string_view<Char> wanted) {
  for (Char c : wanted) {
    // Testing for the NUL first stops at the end of text when wanted is longer, and makes a NUL
    // inside wanted a mismatch.
    if (*text == Char(0) || FoldAscii(*text) != FoldAscii(c)) return false;
    ++text;
  }
  return *text == Char(0);
}

}  // namespace

CParamMap::CParamMap(uint32_t set) : m_nSet(set), m_nWalk(0) {}

CParamMap::~CParamMap() = default;

// The map only ever holds entries of its own set, so a map that is not empty holds all of them.
bool CParamMap::Build() noexcept {
  if (m_Entries.empty()) {
    const std::span<const halvo::params::ParamName> names = halvo::params::NamesOfSet(m_nSet);
    try {
      // The one step that allocates; the pushes below stay within this capacity.
      m_Entries.reserve(names.size());
    } catch (const std::bad_alloc&) {
      m_nWalk = 0;
      return false;
    }
    for (const uint16_t index : halvo::params::IdOrderOfSet(m_nSet)) {
      const halvo::params::ParamName& name = names[index];
      m_Entries.push_back({halvo::params::kUnusedSlot, name.id, name.name, name.narrowName});
    }
  }
  m_nWalk = m_Entries.size();
  return true;
}

const halvo::params::ParamEntry* CParamMap::AtWalk() const {
  return m_nWalk < m_Entries.size() ? &m_Entries[m_nWalk] : nullptr;
}

const halvo::params::ParamEntry* CParamMap::First() {
  m_nWalk = 0;
  return AtWalk();
}

const halvo::params::ParamEntry* CParamMap::Next() {
  if (m_nWalk < m_Entries.size()) ++m_nWalk;
  return AtWalk();
}

const halvo::params::ParamEntry* CParamMap::FindById(uint32_t id) const {
  // The search stops at the first identifier not below the wanted one: in the render set 31 lands
  // on 32, and the equality test turns that into null.
  const auto found = std::lower_bound(
      m_Entries.begin(), m_Entries.end(), id,
      [](const halvo::params::ParamEntry& entry, uint32_t wanted) { return entry.id < wanted; });
  return found != m_Entries.end() && found->id == id ? &*found : nullptr;
}

const halvo::params::ParamEntry* CParamMap::FindByName(std::u16string_view name) const {
  for (const halvo::params::ParamEntry& entry : m_Entries) {
    if (EqualsIgnoringAsciiCase(entry.name, name)) return &entry;
  }
  return nullptr;
}

const halvo::params::ParamEntry* CParamMap::FindByName(std::string_view name) const {
  for (const halvo::params::ParamEntry& entry : m_Entries) {
    if (EqualsIgnoringAsciiCase(entry.narrowName, name)) return &entry;
  }
  return nullptr;
}

#include "params/ParamMap.h"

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
    if (*text == Char(0) || FoldAscii(*text) != FoldAscii(c)) return false;
    ++text;
  }
  return *text == Char(0);
}

}  // namespace

CParamMap::CParamMap(uint32_t set) : m_nSet(set), m_Walk(m_Entries.end()) {}

CParamMap::~CParamMap() = default;

bool CParamMap::Build() noexcept {
  try {
    for (const halvo::params::ParamName& name : halvo::params::NamesOfSet(m_nSet)) {
      m_Entries.try_emplace(name.id, halvo::params::ParamEntry{halvo::params::kUnusedSlot, name.id,
                                                               name.name, name.narrowName});
    }
  } catch (const std::bad_alloc&) {
    m_Entries.clear();
    m_Walk = m_Entries.end();
    return false;
  }
  m_Walk = m_Entries.end();
  return true;
}

const halvo::params::ParamEntry* CParamMap::AtWalk() {
  return m_Walk != m_Entries.end() ? &m_Walk->second : nullptr;
}

const halvo::params::ParamEntry* CParamMap::First() {
  m_Walk = m_Entries.begin();
  return AtWalk();
}

const halvo::params::ParamEntry* CParamMap::Next() {
  if (m_Walk != m_Entries.end()) ++m_Walk;
  return AtWalk();
}

const halvo::params::ParamEntry* CParamMap::FindById(uint32_t id) const {
  const auto found = m_Entries.find(id);
  return found != m_Entries.end() ? &found->second : nullptr;
}

const halvo::params::ParamEntry* CParamMap::FindByName(std::u16string_view name) const {
  for (const auto& [id, entry] : m_Entries) {
    if (EqualsIgnoringAsciiCase(entry.name, name)) return &entry;
  }
  return nullptr;
}

const halvo::params::ParamEntry* CParamMap::FindByName(std::string_view name) const {
  for (const auto& [id, entry] : m_Entries) {
    if (EqualsIgnoringAsciiCase(entry.narrowName, name)) return &entry;
  }
  return nullptr;
}

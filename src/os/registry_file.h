#pragma once

// Reading .reg files, the text format regedit imports and exports; the POSIX registry store is
// made from one. The rules follow what regedit accepts, so that one fixture file gives the same
// keys and values natively and, imported with "regedit /S", under Windows:
//
// - Encoding: UTF-16LE with its byte-order mark, or UTF-8 with or without one. Ill-formed UTF-8
//   and unpaired surrogates become U+FFFD.
// - The first line is the header "Windows Registry Editor Version 5.00" or "REGEDIT4"; a file
//   without one is no registry file and holds nothing.
// - Lines are ended by LF or CR LF. Hex data whose last character (before blanks and a comment)
//   is a backslash goes on in the next line, whose leading blanks are dropped; comment lines in
//   between are skipped.
// - "[HKEY_LOCAL_MACHINE\path]" starts a key (root and path case-insensitive; repeated and
//   trailing backslashes are ignored), "[-HKEY_LOCAL_MACHINE\path]" deletes the key with all its
//   subkeys. Keys of other roots are passed over with their values; abbreviations such as HKLM
//   are not roots in a .reg file.
// - Value lines, in the key named last: "name"=... or @=... for the default value, with blanks
//   allowed around "=". Names and strings escape \ and " with a backslash; strings also know \n.
//     "name"="text"               REG_SZ, stored as UTF-16LE with its terminating zero unit
//     "name"=dword:1a2b           REG_DWORD, 1 to 8 hexadecimal digits, little-endian
//     "name"=hex:01,02,ff         REG_BINARY, 1 or 2 hexadecimal digits per byte; a blank may
//                                 follow a comma, a comma may end the list, the list may be empty
//     "name"=hex(b):...           the same bytes under type 0xb (REG_QWORD), and likewise hex(N)
//                                 for any type N in hexadecimal
//     "name"=-                    deletes the value
//   In REGEDIT4 files the bytes of hex(2) and hex(7) (expandable and multiple strings) are narrow
//   text (UTF-8 here, the POSIX narrow encoding) and are stored as UTF-16LE, as regedit does.
//   Any value may be followed by a ";" comment (a string or dword after a blank).
// - Lines beginning with ";" are comments. A line that breaks these rules is passed over; so are
//   the values of a key header that is malformed, deleted or of another root.
// - Bounds: a file of at most kMaxRegFileBytes, logical lines of at most kMaxRegLineUnits units.
//   A longer file holds nothing; a longer line is passed over.
//
// Threading: the functions keep no state and may run on any number of threads at once.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "os/registry.h"

namespace halvo::os {

inline constexpr size_t kMaxRegFileBytes = 4u << 20;    // far above any configuration file
inline constexpr size_t kMaxRegLineUnits = 256u << 10;  // a binary value of about 85 KB

struct RegFileValue {
  std::u16string name;  // as the file spells it; empty for the default value
  RegType type = RegType::None;
  std::vector<uint8_t> data;
};

// Hash and equality of names as the registry compares them (folded to upper case), for a name of
// either form on either side, so that a lookup needs no folded copy of the name it looks for.
struct RegNameHash {
  using is_transparent = void;
  size_t operator()(std::u16string_view name) const;
};
struct RegNameEqual {
  using is_transparent = void;
  bool operator()(std::u16string_view a, std::u16string_view b) const;
};

struct RegFileKey {
  bool exists = false;
  // By the name folded to upper case.
  std::unordered_map<std::u16string, RegFileValue, RegNameHash, RegNameEqual> values;

  // The value of that name, compared as the registry does (case-insensitive); null when missing.
  // Allocates nothing.
  [[nodiscard]] const RegFileValue* Find(std::u16string_view name) const&;
  const RegFileValue* Find(std::u16string_view name) const&& = delete;  // would dangle
};

// What the file leaves of HKEY_LOCAL_MACHINE\keyPath once applied, in order, to an empty
// registry: whether the key exists (it, or a subkey of it, is named and not deleted afterwards)
// and its values. Running out of memory reports a key that does not exist.
[[nodiscard]] RegFileKey ReadRegFileKey(std::span<const uint8_t> file,
                                        std::u16string_view keyPath) noexcept;

// A key or value name folded to upper case as the registry compares names: the letters of the
// Latin, Greek and Cyrillic scripts and the full-width Latin letters; other units stay as they are.
[[nodiscard]] std::u16string FoldRegName(std::u16string_view name);

}  // namespace halvo::os

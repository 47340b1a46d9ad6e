#pragma once

// Setting binary values in a .reg file (registry_file.h) while keeping everything else of it: the
// POSIX body of registry_writer.h stores the library's settings this way.
//
// The edit drops every earlier assignment of the values being set inside the key's sections
// (with their continuation lines) and appends the new assignments at the end of the file, in the
// key's section when the file ends with it, else under a new header for the key. Every other byte
// of the file stays as it was. The file's line ending (CR LF or LF, taken from its first line) is
// used for the lines added; a UTF-16LE file stays UTF-16LE, a UTF-8 file stays UTF-8 (with its
// byte-order mark, if it had one). An empty input is a new file: header, key, values.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace halvo::os {

struct RegBinaryValue {
  std::u16string name;
  std::vector<uint8_t> data;
};

struct RegFileEdit {
  bool ok = false;
  std::vector<uint8_t> file;  // the edited file when ok
  std::string error;          // when !ok: the file is no .reg file (no header) or not text
};

// keyPath is below HKEY_LOCAL_MACHINE, e.g. u"SOFTWARE\\Halvo Audio\\Orvasonic\\General".
[[nodiscard]] RegFileEdit SetRegFileBinaryValues(std::span<const uint8_t> file,
                                                 std::u16string_view keyPath,
                                                 const std::vector<RegBinaryValue>& values);

}  // namespace halvo::os

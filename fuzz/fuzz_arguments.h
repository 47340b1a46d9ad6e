// Command lines made from fuzz input: the bytes split at each zero byte, after a program name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace halvo::fuzz {

class FuzzArguments {
 public:
  FuzzArguments(const uint8_t* data, size_t size, const char* program) {
    words_.emplace_back(program);
    std::string word;
    for (size_t i = 0; i < size; ++i) {
      if (data[i] == 0) {
        words_.push_back(word);
        word.clear();
      } else {
        word.push_back(static_cast<char>(data[i]));
      }
    }
    if (!word.empty()) words_.push_back(word);
    for (const std::string& each : words_) argv_.push_back(each.c_str());
    argv_.push_back(nullptr);  // argv[argc] as main receives it
  }

  [[nodiscard]] int argc() const { return static_cast<int>(words_.size()); }
  [[nodiscard]] const char* const* argv() const { return argv_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<const char*> argv_;
};

}  // namespace halvo::fuzz

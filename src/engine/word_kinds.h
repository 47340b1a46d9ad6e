// What each Coefs word holds: a Q31 fraction, or a plain integer (a switch, a selector, a shift or
// count, a buffer length or mask, a delay in samples). For tools that show words.
#pragma once

namespace orvasonic {

enum class WordKind {
  kQ31,      // w stands for w / 2^31
  kInteger,  // w stands for itself
};

// The kind of Coefs word n (0 ... 661); words outside the block are integers.
[[nodiscard]] WordKind CoefsWordKind(int n);

}  // namespace orvasonic

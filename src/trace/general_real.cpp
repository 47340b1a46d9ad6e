#include "trace/general_real.h"

#include <cstdint>
#include <cstring>

namespace halvo::trace {
namespace {

constexpr int kDigits = 6;
constexpr int kMantissaBits = 52;
constexpr int kExponentBias = 1075;  // of the integer mantissa: value = m * 2^(e - 1075)

// A natural number of up to kWords 32-bit words, enough for the double's exact value scaled by a
// power of ten (about 2^1130 at most) and ten times more.
class Natural {
 public:
  static constexpr int kWords = 40;

  explicit Natural(uint64_t value) {
    words_[0] = static_cast<uint32_t>(value);
    words_[1] = static_cast<uint32_t>(value >> 32);
    size_ = words_[1] != 0 ? 2 : (words_[0] != 0 ? 1 : 0);
  }

  void MultiplyBy(uint32_t factor) {
    uint64_t carry = 0;
    for (int i = 0; i < size_; ++i) {
      const uint64_t product = static_cast<uint64_t>(words_[i]) * factor + carry;
      words_[i] = static_cast<uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) words_[size_++] = static_cast<uint32_t>(carry);
  }

  void MultiplyByPowerOfTen(int exponent) {
    for (; exponent >= 9; exponent -= 9) MultiplyBy(1000000000u);
    for (; exponent > 0; --exponent) MultiplyBy(10u);
  }

  void ShiftLeft(int bits) {
    const int wordShift = bits / 32;
    const int bitShift = bits % 32;
    if (size_ == 0) return;
    words_[size_] = 0;
    for (int i = size_; i >= 0; --i) {
      const uint64_t high = static_cast<uint64_t>(words_[i]) << bitShift;
      const uint32_t low = (bitShift != 0 && i > 0) ? words_[i - 1] >> (32 - bitShift) : 0u;
      words_[i + wordShift] = static_cast<uint32_t>(high) | low;
    }
    for (int i = 0; i < wordShift; ++i) words_[i] = 0;
    size_ += wordShift + 1;
    Trim();
  }

  // -1, 0 or 1 as this is below, equal to or above other.
  [[nodiscard]] int Compare(const Natural& other) const {
    if (size_ != other.size_) return size_ < other.size_ ? -1 : 1;
    for (int i = size_ - 1; i >= 0; --i) {
      if (words_[i] != other.words_[i]) return words_[i] < other.words_[i] ? -1 : 1;
    }
    return 0;
  }

  // this -= other; other is not above this.
  void Subtract(const Natural& other) {
    int64_t borrow = 0;
    for (int i = 0; i < size_; ++i) {
      const int64_t difference =
          static_cast<int64_t>(words_[i]) - (i < other.size_ ? other.words_[i] : 0u) - borrow;
      words_[i] = static_cast<uint32_t>(difference);
      borrow = difference < 0 ? 1 : 0;
    }
    Trim();
  }

  // The quotient of this by divisor when it is below ten, this becoming the remainder.
  int TakeDigit(const Natural& divisor) {
    int digit = 0;
    while (Compare(divisor) >= 0) {
      Subtract(divisor);
      ++digit;
    }
    return digit;
  }

 private:
  void Trim() {
    while (size_ > 0 && words_[size_ - 1] == 0) --size_;
  }

  uint32_t words_[kWords + 2] = {};
  int size_ = 0;
};

struct Decimal {
  char digits[kDigits];  // '0'...'9', the first nonzero
  int exponent;          // of the first digit
};

// The positive finite value m * 2^binaryExponent rounded to kDigits significant digits.
Decimal RoundToDigits(uint64_t mantissa, int binaryExponent) {
  // value = numerator / denominator, both natural.
  Natural numerator(mantissa);
  Natural denominator(1);
  if (binaryExponent >= 0) {
    numerator.ShiftLeft(binaryExponent);
  } else {
    denominator.ShiftLeft(-binaryExponent);
  }
  // An estimate of the decimal exponent from the bit length (log10(2) ~ 78913 / 2^18), one too
  // small at most; corrected below.
  int bits = binaryExponent + 63;
  while (bits > binaryExponent && (mantissa >> (bits - 1 - binaryExponent)) == 0) --bits;
  int exponent = ((bits - 1) * 78913) >> 18;
  if (exponent >= 0) {
    denominator.MultiplyByPowerOfTen(exponent);
  } else {
    numerator.MultiplyByPowerOfTen(-exponent);
  }
  Natural tenTimesDenominator = denominator;
  tenTimesDenominator.MultiplyBy(10);
  if (numerator.Compare(tenTimesDenominator) >= 0) {
    denominator = tenTimesDenominator;
    ++exponent;
  } else if (numerator.Compare(denominator) < 0) {
    numerator.MultiplyBy(10);
    --exponent;
  }
  Decimal result{{}, exponent};
  for (int i = 0; i < kDigits; ++i) {
    result.digits[i] = static_cast<char>('0' + numerator.TakeDigit(denominator));
    numerator.MultiplyBy(10);
  }
  // numerator is now ten times the remainder: compare the remainder with half a unit.
  Natural half = denominator;
  half.MultiplyBy(5);
  const int side = numerator.Compare(half);
  const bool up = side > 0 || (side == 0 && (result.digits[kDigits - 1] - '0') % 2 != 0);
  if (up) {
    int i = kDigits - 1;
    while (i >= 0 && result.digits[i] == '9') result.digits[i--] = '0';
    if (i >= 0) {
      ++result.digits[i];
    } else {
      result.digits[0] = '1';
      ++result.exponent;
    }
  }
  return result;
}

char* Put(char* out, const char* text) {
  const size_t length = std::strlen(text);
  std::memcpy(out, text, length);
  return out + length;
}

// The digits without trailing zeros, a point after the first `whole` of them (padded with zeros
// when fewer; none when nothing follows).
char* PutDigits(char* out, const Decimal& decimal, int whole) {
  int significant = kDigits;
  while (significant > 1 && decimal.digits[significant - 1] == '0') --significant;
  for (int i = 0; i < whole; ++i) *out++ = i < significant ? decimal.digits[i] : '0';
  if (significant > whole) {
    *out++ = '.';
    for (int i = whole; i < significant; ++i) *out++ = decimal.digits[i];
  }
  return out;
}

char* PutGeneral(char* out, const Decimal& decimal) {
  const int exponent = decimal.exponent;
  if (exponent < -4 || exponent >= kDigits) {
    out = PutDigits(out, decimal, 1);
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude >= 100) *out++ = static_cast<char>('0' + magnitude / 100);
    *out++ = static_cast<char>('0' + magnitude / 10 % 10);
    *out++ = static_cast<char>('0' + magnitude % 10);
    return out;
  }
  if (exponent >= 0) return PutDigits(out, decimal, exponent + 1);
  // 0.000ddd: the digits after -exponent - 1 zeros.
  *out++ = '0';
  *out++ = '.';
  for (int i = 1; i < -exponent; ++i) *out++ = '0';
  int significant = kDigits;
  while (significant > 1 && decimal.digits[significant - 1] == '0') --significant;
  for (int i = 0; i < significant; ++i) *out++ = decimal.digits[i];
  return out;
}

}  // namespace

char* WriteGeneralReal(char* out, double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  if ((bits >> 63) != 0) *out++ = '-';
  const auto biased = static_cast<int>((bits >> kMantissaBits) & 0x7FF);
  uint64_t mantissa = bits & ((uint64_t{1} << kMantissaBits) - 1);
  if (biased == 0x7FF) return Put(out, mantissa != 0 ? "nan" : "inf");
  if (biased == 0 && mantissa == 0) return Put(out, "0");
  int exponent = 1 - kExponentBias;  // subnormal
  if (biased != 0) {
    mantissa |= uint64_t{1} << kMantissaBits;
    exponent = biased - kExponentBias;
  }
  return PutGeneral(out, RoundToDigits(mantissa, exponent));
}

}  // namespace halvo::trace

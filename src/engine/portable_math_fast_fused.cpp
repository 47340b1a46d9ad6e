// The fast path for processors with fused multiply-add, compiled for them (-mfma) and chosen at run
// time: a * b - RN(a * b) is exactly representable and one fused multiply-add gives it exactly,
// the same pair as Dekker's TwoProd. Nothing else fuses: the build keeps -ffp-contract=off and no
// vector code.
#include "engine/double_double.h"
#include "engine/portable_math_paths.h"

namespace orvasonic::math {
namespace {

[[gnu::always_inline]] inline DD FusedTwoProd(double a, double b) {
  const double p = a * b;
  return {p, __builtin_fma(a, b, -p)};
}

// w - s^2 for the correctly rounded root s of w: a double, so that one fused multiply-add gives it
// exactly, the same value as the portable variant's from TwoProd's pair.
[[gnu::always_inline]] inline double FusedSquareRemainder(double w, double s) {
  return __builtin_fma(-s, s, w);
}

}  // namespace
}  // namespace orvasonic::math

#define HALVO_MATH_FAST_VARIANT fast_fused
#define HALVO_MATH_EXACT_PRODUCT FusedTwoProd
#define HALVO_MATH_SQUARE_REMAINDER FusedSquareRemainder
#include "engine/portable_math_fast_impl.h"

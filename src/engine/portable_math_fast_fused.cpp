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

}  // namespace
}  // namespace orvasonic::math

#define HALVO_MATH_FAST_VARIANT fast_fused
#define HALVO_MATH_EXACT_PRODUCT FusedTwoProd
#include "engine/portable_math_fast_impl.h"

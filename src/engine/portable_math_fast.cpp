// The fast path for every processor: exact products by Dekker's TwoProd.
#include "engine/double_double.h"
#include "engine/portable_math_paths.h"

namespace orvasonic::math {
namespace {

// w - s^2 for the correctly rounded root s of w: a double, computed exactly from TwoProd's pair
// (w - hi exact by Sterbenz, and the difference with lo exact too).
[[gnu::always_inline]] inline double SquareRemainderByParts(double w, double s) {
  const DD p = TwoProd(s, s);
  return (w - p.hi) - p.lo;
}

}  // namespace
}  // namespace orvasonic::math

#define HALVO_MATH_FAST_VARIANT fast_portable
#define HALVO_MATH_EXACT_PRODUCT TwoProd
#define HALVO_MATH_SQUARE_REMAINDER SquareRemainderByParts
#include "engine/portable_math_fast_impl.h"

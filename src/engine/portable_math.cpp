#include "engine/portable_math.h"

#ifdef HALVO_ENGINE_C_LIBRARY_MATH
#include <cmath>
#else
#include "engine/portable_math_paths.h"
#endif

namespace orvasonic::math {

#ifdef HALVO_ENGINE_C_LIBRARY_MATH

// The benchmark's yardstick: the same engine over the C library's functions.
double Sin(double x) {
  return std::sin(x);
}
double Cos(double x) {
  return std::cos(x);
}
void SinCos(double x, double& sine, double& cosine) {
  sine = std::sin(x);
  cosine = std::cos(x);
}
double Tan(double x) {
  return std::tan(x);
}
double Atan(double x) {
  return std::atan(x);
}
double Acos(double x) {
  return std::acos(x);
}
double Exp(double x) {
  return std::exp(x);
}
double Pow(double x, double y) {
  return std::pow(x, y);
}

#else

// The processor's features do not change while the engine runs: asked once.
bool HasFusedMultiplyAdd() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma") != 0;
  }();
  return has;
}

namespace fast {

bool Sin(double x, double& r) {
  return HasFusedMultiplyAdd() ? fast_fused::Sin(x, r) : fast_portable::Sin(x, r);
}
bool Cos(double x, double& r) {
  return HasFusedMultiplyAdd() ? fast_fused::Cos(x, r) : fast_portable::Cos(x, r);
}
bool SinCos(double x, double& sine, double& cosine, bool& sineDone, bool& cosineDone) {
  return HasFusedMultiplyAdd() ? fast_fused::SinCos(x, sine, cosine, sineDone, cosineDone)
                               : fast_portable::SinCos(x, sine, cosine, sineDone, cosineDone);
}
bool Tan(double x, double& r) {
  return HasFusedMultiplyAdd() ? fast_fused::Tan(x, r) : fast_portable::Tan(x, r);
}
bool Atan(double x, double& r) {
  return HasFusedMultiplyAdd() ? fast_fused::Atan(x, r) : fast_portable::Atan(x, r);
}
bool Acos(double x, double& r) {
  return HasFusedMultiplyAdd() ? fast_fused::Acos(x, r) : fast_portable::Acos(x, r);
}
bool Exp(double x, double& r) {
  return HasFusedMultiplyAdd() ? fast_fused::Exp(x, r) : fast_portable::Exp(x, r);
}
bool Pow(double x, double y, double& r) {
  return HasFusedMultiplyAdd() ? fast_fused::Pow(x, y, r) : fast_portable::Pow(x, y, r);
}

}  // namespace fast

namespace {

// Read once when the engine loads. A call before that (from another module's static
// initialisation) sees false and takes the portable variant, which gives the same bits.
const bool kFused = HasFusedMultiplyAdd();

}  // namespace

// The fast path answers almost every call; the double-double path the few whose rounding it
// cannot prove, and the special and out-of-range arguments.
double Sin(double x) {
  return kFused ? fast_fused::SinOrReference(x) : fast_portable::SinOrReference(x);
}
double Cos(double x) {
  return kFused ? fast_fused::CosOrReference(x) : fast_portable::CosOrReference(x);
}
void SinCos(double x, double& sine, double& cosine) {
  if (kFused) {
    fast_fused::SinCosOrReference(x, sine, cosine);
  } else {
    fast_portable::SinCosOrReference(x, sine, cosine);
  }
}
double Tan(double x) {
  return kFused ? fast_fused::TanOrReference(x) : fast_portable::TanOrReference(x);
}
double Atan(double x) {
  return kFused ? fast_fused::AtanOrReference(x) : fast_portable::AtanOrReference(x);
}
double Acos(double x) {
  return kFused ? fast_fused::AcosOrReference(x) : fast_portable::AcosOrReference(x);
}
double Exp(double x) {
  return kFused ? fast_fused::ExpOrReference(x) : fast_portable::ExpOrReference(x);
}
double Pow(double x, double y) {
  return kFused ? fast_fused::PowOrReference(x, y) : fast_portable::PowOrReference(x, y);
}

#endif

}  // namespace orvasonic::math

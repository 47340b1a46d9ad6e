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

// The fast path answers almost every call; the double-double path the few whose rounding it
// cannot prove, and the special and out-of-range arguments.
double Sin(double x) {
  double r = 0.0;
  return fast::Sin(x, r) ? r : double_double::Sin(x);
}
double Cos(double x) {
  double r = 0.0;
  return fast::Cos(x, r) ? r : double_double::Cos(x);
}
void SinCos(double x, double& sine, double& cosine) {
  bool sineDone = false;
  bool cosineDone = false;
  if (fast::SinCos(x, sine, cosine, sineDone, cosineDone)) return;
  if (!sineDone) sine = double_double::Sin(x);
  if (!cosineDone) cosine = double_double::Cos(x);
}
double Tan(double x) {
  double r = 0.0;
  return fast::Tan(x, r) ? r : double_double::Tan(x);
}
double Atan(double x) {
  double r = 0.0;
  return fast::Atan(x, r) ? r : double_double::Atan(x);
}
double Acos(double x) {
  double r = 0.0;
  return fast::Acos(x, r) ? r : double_double::Acos(x);
}
double Exp(double x) {
  double r = 0.0;
  return fast::Exp(x, r) ? r : double_double::Exp(x);
}
double Pow(double x, double y) {
  double r = 0.0;
  return fast::Pow(x, y, r) ? r : double_double::Pow(x, y);
}

#endif

}  // namespace orvasonic::math

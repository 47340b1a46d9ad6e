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

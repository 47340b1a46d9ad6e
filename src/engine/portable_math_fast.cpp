#include "engine/portable_math_paths.h"

namespace orvasonic::math::fast {

bool Sin(double, double&) {
  return false;
}
bool Cos(double, double&) {
  return false;
}
bool SinCos(double, double&, double&, bool& a, bool& b) {
  a = b = false;
  return false;
}
bool Tan(double, double&) {
  return false;
}
bool Atan(double, double&) {
  return false;
}
bool Acos(double, double&) {
  return false;
}
bool Exp(double, double&) {
  return false;
}
bool Pow(double, double, double&) {
  return false;
}

}  // namespace orvasonic::math::fast

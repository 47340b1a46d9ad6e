// The two paths behind the engine's own elementary functions (portable_math.h), apart so that
// tests can hold one against the other.
//
// double_double: the reference, correctly rounded for every argument (up to the caveat of
// portable_math.h), slow.
// fast: plain double evaluation with a proven error bound; each answers false, and leaves the
// result alone, when it cannot prove that its value is the correctly rounded one (or when the
// argument is outside the range it handles); its value is then the reference's.
#pragma once

namespace orvasonic::math {

namespace double_double {
double Sin(double x);
double Cos(double x);
void SinCos(double x, double& sine, double& cosine);
double Tan(double x);
double Atan(double x);
double Acos(double x);
double Exp(double x);
double Pow(double x, double y);
}  // namespace double_double

// The fast path of this processor: fast_fused where it has fused multiply-add, else
// fast_portable; the two give the same answers and bits.
namespace fast {
bool Sin(double x, double& result);
bool Cos(double x, double& result);
// Each of the two succeeds or fails on its own; false when either failed.
bool SinCos(double x, double& sine, double& cosine, bool& sineDone, bool& cosineDone);
bool Tan(double x, double& result);
bool Atan(double x, double& result);
bool Acos(double x, double& result);
bool Exp(double x, double& result);
bool Pow(double x, double y, double& result);
}  // namespace fast

namespace fast_portable {
bool Sin(double x, double& result);
bool Cos(double x, double& result);
bool SinCos(double x, double& sine, double& cosine, bool& sineDone, bool& cosineDone);
bool Tan(double x, double& result);
bool Atan(double x, double& result);
bool Acos(double x, double& result);
bool Exp(double x, double& result);
bool Pow(double x, double y, double& result);
// The variant's answers for the engine: the fast path's value, else the reference's.
double SinOrReference(double x);
double CosOrReference(double x);
void SinCosOrReference(double x, double& sine, double& cosine);
double TanOrReference(double x);
double AtanOrReference(double x);
double AcosOrReference(double x);
double ExpOrReference(double x);
double PowOrReference(double x, double y);
}  // namespace fast_portable

// Only on processors with fused multiply-add (HasFusedMultiplyAdd).
namespace fast_fused {
bool Sin(double x, double& result);
bool Cos(double x, double& result);
bool SinCos(double x, double& sine, double& cosine, bool& sineDone, bool& cosineDone);
bool Tan(double x, double& result);
bool Atan(double x, double& result);
bool Acos(double x, double& result);
bool Exp(double x, double& result);
bool Pow(double x, double y, double& result);
// The variant's answers for the engine: the fast path's value, else the reference's.
double SinOrReference(double x);
double CosOrReference(double x);
void SinCosOrReference(double x, double& sine, double& cosine);
double TanOrReference(double x);
double AtanOrReference(double x);
double AcosOrReference(double x);
double ExpOrReference(double x);
double PowOrReference(double x, double y);
}  // namespace fast_fused

bool HasFusedMultiplyAdd();

}  // namespace orvasonic::math

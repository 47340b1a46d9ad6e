// The engine's own elementary functions, so that every word comes out the same on every target.
//
// The C runtimes disagree in the last bit of these functions: a MinGW-w64 build takes tan, atan
// and acos from msvcrt.dll, sin and cos from the x87 fsincos instruction and exp and pow from the
// MinGW runtime's own code, and for random arguments in the designs' ranges those differ from
// glibc's in 0.1 % (exp, pow, sin, cos) to 7 % (acos) of cases; the Windows C runtimes themselves
// differ by version, and x87 transcendental instructions between processors. One bit of a double
// can flip a Q31 word. These functions use nothing but IEEE double additions, multiplications,
// divisions and square roots (and the exact floor, fabs and fmod), each correctly rounded on every
// target, so their results are identical bit for bit wherever the engine is compiled with
// -ffp-contract=off. Every design of the engine calls these, never <cmath>'s sin, cos, tan, atan,
// acos, exp or pow.
//
// Accuracy: each result is the double nearest to the exact value (correctly rounded) except when
// the exact value lies within about 2^-100 relative of a halfway point between two doubles, which
// no test input reaches. Special values follow C's Annex F (NaN in, NaN out; pow(x, 0) = 1, ...).
// Sin, Cos and Tan reduce their argument exactly for |x| < 2^20 * pi / 2; beyond that (angles no
// design forms from limited parameters) the result stays in range and deterministic but loses
// accuracy.
//
// Speed: each function first evaluates in plain double arithmetic with a proven bound on its
// error and returns that value when every real within the bound rounds to it; only when the
// exact value could lie on the other side of a rounding boundary (well below 1 % of the
// designs' arguments) does it take the double-double path. Both give the same bits.
#pragma once

namespace orvasonic::math {

double Sin(double x);
double Cos(double x);
// Sin(x) and Cos(x) of one argument reduction.
void SinCos(double x, double& sine, double& cosine);
double Tan(double x);
double Atan(double x);
double Acos(double x);
double Exp(double x);
double Pow(double x, double y);

// Atan(0.5), correctly rounded: the designs' warped corners use it as a constant.
inline constexpr double kAtanOfHalf = 0x1.dac670561bb4fp-2;

}  // namespace orvasonic::math

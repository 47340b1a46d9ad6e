/*
 * Holds the elementary functions to exact bit patterns, so a build whose compiler or target rounds
 * differently fails here. Tables of arguments and expected doubles run through a loop, and one
 * helper compares each result with its row by bits, not by numeric equality. Further tests pin
 * down zeros, infinities, NaN, the ends of domains and the overflow limits. Angles too large for
 * exact reduction are the exception: only the range of their results is checked. The expected
 * values are literals, so no reference comes from the host's math library.
 */
#include "engine/portable_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace orvasonic::math {
namespace {

// Declared in the unnamed namespace, so code in it finds these before any constants of the same
// names in orvasonic::math.
constexpr double kInf = std::numeric_limits<double>::infinity();
// Stands for any NaN when used as an expected value, since the comparison ignores sign and
// payload.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// 2^-1074, the smallest positive double. Squaring or halving it gives zero, so it exposes
// functions that lose tiny arguments on the way.
constexpr double kSubnormal = std::numeric_limits<double>::denorm_min();

// Identical bits (any NaN matches any NaN): the point of these functions is that every target
// gives the same double, not one close to it.
::testing::AssertionResult SameBits(double got, double want) {
  // NaN results may differ in sign and payload between processors, so two NaNs match before their
  // bits are looked at. If only one side is NaN, the comparison of bits below fails as it should.
  if (std::isnan(got) && std::isnan(want)) return ::testing::AssertionSuccess();
  uint64_t g = 0;
  uint64_t w = 0;
  // Copying the bytes is the defined way to read a double's bits; a pointer cast would break the
  // aliasing rules. Both types are 8 bytes wide, so each copy fills its integer completely.
  std::memcpy(&g, &got, sizeof g);
  std::memcpy(&w, &want, sizeof w);
  // Integer equality tells 0.0 from -0.0, which == on doubles would not, and rejects a result that
  // is off by a single unit in the last place.
  if (g == w) return ::testing::AssertionSuccess();
  // Puts both values in the message, because EXPECT_TRUE by itself would only report false where
  // true was expected.
  return ::testing::AssertionFailure() << std::hexfloat << got << " instead of " << want;
}

// One argument and the double expected for it. Hexadecimal literals name both exactly, so no
// decimal conversion can shift a bit of either.
struct Case1 {
  double x;
  double want;
};
// The same for two arguments: x is the base and y the exponent, in the order Pow takes them.
struct Case2 {
  double x;
  double y;
  double want;
};

// Correctly rounded results of a multiple-precision library, for random arguments over the ranges
// the designs use and well beyond (subnormal results included).
constexpr Case1 kSinCases[] = {
    {0x1.f3e7bfbd20296p-4, 0x1.f2aa4654b6997p-4},    {0x1.0ba7b87910b8dp+0, 0x1.bafa1afebd74ep-1},
    {0x1.254b94a8ec48p+0, 0x1.d26da027ab932p-1},     {0x1.62719939ffe7bp+0, 0x1.f7252bbd86f88p-1},
    {0x1.2c4a13c5b9448p-3, 0x1.2b36eb6133f19p-3},    {0x1.29916ed82d784p+0, 0x1.d5e335efedca5p-1},
    {0x1.04482e616ee08p-1, 0x1.f26e16fc09863p-2},    {0x1.d1e77dc91d86cp-3, 0x1.cde560f958a92p-3},
    {0x1.576e75ae8e291p+1, 0x1.c541e595801f3p-2},    {0x1.8aad5345657d7p-1, 0x1.64bc20dd76994p-1},
    {0x1.167f4ad02233fp+0, 0x1.c5732de154f1bp-1},    {0x1.3da14028069ffp+0, 0x1.e45d57e6a1b5fp-1},
    {-0x1.239bd1e2b142ap+6, 0x1.34087ebdbfd58p-1},   {-0x1.02d77f06475e8p+6, -0x1.e7f015abd85d5p-1},
    {0x1.199ab6d424db4p+5, -0x1.33014033d6699p-1},   {0x1.6ce47521ab19cp+4, -0x1.7476eda82ddf6p-1},
    {0x1.70bcf85520e5ap+6, -0x1.c32a232b3ffb8p-1},   {-0x1.56562e90597e7p+6, 0x1.61287dbf0c337p-1},
    {-0x1.5ebc61b9b2c95p+5, 0x1.1e6bbacf8b6dap-3},   {0x1.7678211fd203cp+5, 0x1.3d7a91d861191p-2},
    {0x1.a445e2d9b599cp+5, 0x1.884f1a3730b39p-1},    {-0x1.0e9f26319255p+3, -0x1.a5b7e89b189aap-1},
    {0x1.3c610d80fca32p+6, -0x1.0dc73fe87554ap-1},   {0x1.cfefe2502a488p+3, 0x1.df05d8c0428c4p-1},
    {-0x1.a86495456f19cp+19, 0x1.ea906e717e208p-2},  {0x1.62c83c4cc0608p+17, 0x1.fff4d0199f21dp-1},
    {0x1.e6c74ce73fcf2p+19, 0x1.7195b4b8458fcp-1},   {-0x1.574e06b0a6b94p+19, 0x1.cc8897e1be997p-3},
    {-0x1.364d776796fcap+18, -0x1.e6f170012dba5p-3}, {-0x1.55d58b4312e46p+19, 0x1.4b2d2bba59ae5p-1},
    {0x1.36c3b9b94b43cp+18, -0x1.fff40472c5ca9p-1},  {0x1.73cda9f6030c6p+19, 0x1.6f837235d0788p-2},
    {0x1.7abee3d94547p+15, -0x1.ff8c5197db913p-1},   {-0x1.929f9b54f669dp+19, 0x1.a63eb07574a83p-1},
    {-0x1.32c36fa489f9bp+19, -0x1.c0bdeae2bd269p-1}, {-0x1.9561c747084dp+17, -0x1.706df397eb033p-5},
};

// With |x| at 2^-62 or less, x^3 / 6 is far below half a unit in the last place, so the result
// must be x itself, sign included. For exponents such as -649 or -992 even x * x underflows to
// zero, and a path that squares x first must still return x.
constexpr Case1 kSinSmallCases[] = {
    {0x1.309f6f0474888p-767, 0x1.309f6f0474888p-767},
    {0x1.451e6930fd97p-701, 0x1.451e6930fd97p-701},
    {-0x1.3feaafde290e4p-992, -0x1.3feaafde290e4p-992},
    {0x1.50b4854fd0c49p-846, 0x1.50b4854fd0c49p-846},
    {-0x1.0b03d1a33ee98p-918, -0x1.0b03d1a33ee98p-918},
    {0x1.1386117cc24b8p-63, 0x1.1386117cc24b8p-63},
    {-0x1.fcbf9d885daa2p-649, -0x1.fcbf9d885daa2p-649},
    {-0x1.070f24f5df661p-529, -0x1.070f24f5df661p-529},
};

// Three bands of twelve: arguments within 0 ... pi, within about 100 either way, and up to about
// 994000, where k reaches some 633000. They also exercise the choice of quadrant: x = 2.3150 gives
// k = 1 and remainder 0.7442, so the result is -sin(0.7442), about -0.6774.
constexpr Case1 kCosCases[] = {
    {0x1.d1692d7b9747bp-1, 0x1.3aa3bfb43448ap-1},
    {0x1.2851e8d0a12bdp+1, -0x1.5ad25613b66c4p-1},
    {0x1.1dec61e0bd443p+1, -0x1.3b1ea90b9b32fp-1},
    {0x1.499e2dc725b58p-3, 0x1.f9620983cbef1p-1},
    {0x1.7bd496eff6ff3p+0, 0x1.643e866a308a6p-4},
    {0x1.71603c58cc159p+1, -0x1.ef55a34ba72a1p-1},
    {0x1.782a59f9252e8p+1, -0x1.f581ddb5e3cep-1},
    {0x1.ae9d86a63fbb1p+0, -0x1.c6ec50ae7d233p-4},
    {0x1.2e24ef4bf8bb9p-2, 0x1.e9df940000886p-1},
    {0x1.2a9ec2bbf4461p+1, -0x1.61889bd4c80a5p-1},
    {0x1.5f0dfb1000567p+0, 0x1.95d97d3c64feap-3},
    {0x1.8ef5325354969p-2, 0x1.d9a13e62876cdp-1},
    {0x1.66c7cbf1860dcp+6, -0x1.45b9663f0867dp-3},
    {0x1.ef8c5a3094d58p+3, -0x1.f36d0bbd01666p-1},
    {0x1.5cdc0db0c60dcp+4, -0x1.f7089599b49a1p-1},
    {-0x1.f1743a914e2ep+2, 0x1.4c7c40ac5e618p-4},
    {0x1.1d45447d45c1p+5, -0x1.cf4b05e19ae5bp-2},
    {-0x1.8d24ef6b5a28cp+6, 0x1.47d8ab52eb843p-2},
    {-0x1.bd204238d92bfp+5, 0x1.3b14512abc738p-1},
    {-0x1.f43d27fefd4adp+5, 0x1.e8d478adc986ep-1},
    {0x1.3d7a5086677a8p+3, -0x1.c233c9f240328p-1},
    {0x1.61277636e2106p+6, 0x1.e55ea96b2c245p-1},
    {-0x1.3acf4b9851bcp+6, -0x1.f93eb07034b8ep-1},
    {0x1.76c0f66adfd14p+5, -0x1.ec1b6986eec25p-1},
    {-0x1.fcf02a9fe33a8p+16, 0x1.ffab3441b3abep-1},
    {-0x1.492a7491a45aep+18, -0x1.6f3d8ecb7bd41p-2},
    {0x1.ca329b85c80ep+16, -0x1.248ca9f8f3b66p-1},
    {-0x1.3d0f1ed0718bcp+19, 0x1.888d3b109015p-2},
    {0x1.83f92ac77796p+15, -0x1.227c47f85a0d5p-3},
    {-0x1.65ce335658c34p+17, -0x1.84ba1445e808ap-1},
    {-0x1.e575c63f28de5p+19, -0x1.6e5553d0d034dp-1},
    {0x1.2bc7d0f63e5f4p+19, -0x1.2c2404d0d178dp-4},
    {-0x1.e4e1b3c55c4ebp+19, 0x1.214379e23e25bp-1},
    {0x1.4d96c9dd7d112p+19, 0x1.80d45658d881ap-1},
    {-0x1.bfb5515595eb1p+19, 0x1.08373d3c3cbfdp-2},
    {0x1.52826c4098e3p+16, 0x1.7d26efc78e12p-1},
};

// Close to a pole an error in the reduced angle is magnified by 1 + tan^2. The row with the
// largest result, about -22.89 at x near 422583, magnifies it about 525 times, so it is the
// strictest check here of the reduction.
constexpr Case1 kTanCases[] = {
    {0x1.984ee8fc08d74p-2, 0x1.af6b1c6ca0507p-2},
    {0x1.6563d2b04c993p+0, 0x1.6a84debc7af04p+2},
    {0x1.cdfaba2c78bdep-2, 0x1.f01a92fde2157p-2},
    {0x1.69df8014ea49cp-4, 0x1.6ad14882d22b8p-4},
    {0x1.8a96551750429p-3, 0x1.8f8b1c993f5cap-3},
    {0x1.caf5cd83ce796p-1, 0x1.403b00f071fc9p+0},
    {0x1.496f6feb1c8afp-3, 0x1.4c4e70444b5b1p-3},
    {0x1.7501d2f94761dp-1, 0x1.c8d7fe1b3ff22p-1},
    {0x1.8ad84563d1b9ep-3, 0x1.8fcf8fca62f22p-3},
    {0x1.191a28ada3cffp+0, 0x1.f491723605408p+0},
    {0x1.552798260805dp+0, 0x1.07a033d1d574cp+2},
    {0x1.5879f473292ebp-1, 0x1.97fa30f706b32p-1},
    {0x1.4d9a25e84bdacp+4, -0x1.17422ddae5eeap+1},
    {0x1.2270563973aa4p+6, 0x1.795bee73cb1dep-2},
    {0x1.4700fc9fe75a2p+6, 0x1.1d5b3942030adp-4},
    {0x1.605a585147fb8p+6, 0x1.fcff6af521c76p-4},
    {0x1.6db4d325b3fp+5, -0x1.8c13d4cde33e8p+2},
    {0x1.70e8dbefaa2b4p+4, 0x1.cefbaa9e703d6p+0},
    {-0x1.d5f0128e280cp+2, -0x1.c8606b6dc49a6p+0},
    {-0x1.76ef27f5a8d0ep+6, 0x1.213daf61b5abep-1},
    {0x1.2d4cc4cc7411p+6, -0x1.2c964c3250d5ap-4},
    {0x1.c0d5b588f7988p+4, -0x1.ce9dfcfc31378p-3},
    {0x1.a2f15d4f2724cp+5, -0x1.b359383ec24d3p+0},
    {0x1.767169e05fd02p+6, -0x1.7ad7ea2b5e63ep-1},
    {0x1.2d18a758848cp+16, -0x1.29864a66e4a3ap+3},
    {0x1.91842dbbac104p+19, -0x1.547528c05266cp-3},
    {-0x1.22f76db9c303ep+19, 0x1.9514e51065361p+0},
    {-0x1.63a0d8b3c528cp+19, 0x1.5d0b2a3519fap+1},
    {-0x1.2ca38ddbe956cp+17, 0x1.f4b68faecb472p+3},
    {-0x1.69f8281d5ead1p+19, -0x1.c8b36ebd43758p+0},
    {-0x1.5bacc760a773ep+19, 0x1.6061ffe16d3c7p-1},
    {0x1.22a66b81f70aep+19, 0x1.6c9982dffbc9bp+1},
    {0x1.d29af20ac54acp+19, 0x1.c06771f66b222p+0},
    {0x1.9cade1a15b108p+18, -0x1.6e41e08dc10cdp+4},
    {-0x1.4af5cb0df998ep+19, -0x1.01b60e94399c6p+3},
    {-0x1.660527627fc26p+19, 0x1.19fd0940d0902p-1},
};

// Small arguments come back unchanged or lowered by about x^3 / 3; large ones approach pi / 2 as
// pi / 2 - 1 / x. At 2^64 the 1 / x is lost in rounding and the result is the double nearest pi /
// 2, while at about 2^49 it still takes off eight units in the last place.
constexpr Case1 kAtanCases[] = {
    {0x1.0c876a725bed3p-33, 0x1.0c876a725bed3p-33},
    {-0x1.4e80896eef3e6p-16, -0x1.4e80896e30ep-16},
    {-0x1.1902a714cd3ep-29, -0x1.1902a714cd3ep-29},
    {0x1.09395a9fcf453p-42, 0x1.09395a9fcf453p-42},
    {-0x1.5a7521bfa8fa6p-1, -0x1.3096a7c88640fp-1},
    {-0x1.5d4269a97fef1p-64, -0x1.5d4269a97fef1p-64},
    {0x1.31e24abea46f2p-49, 0x1.31e24abea46f2p-49},
    {-0x1.c89751a1321e5p-32, -0x1.c89751a1321e5p-32},
    {-0x1.62dd281eb83ccp-30, -0x1.62dd281eb83ccp-30},
    {-0x1.d6dc29f5ece5cp-63, -0x1.d6dc29f5ece5cp-63},
    {0x1.988d0f0481293p-22, 0x1.988d0f0481138p-22},
    {0x1.a00e1a554ae1ep-17, 0x1.a00e1a54ef4dep-17},
    {-0x1.b508a0ed91c64p-4, -0x1.b362f0dc25305p-4},
    {0x1.856816764a36p-9, 0x1.8567cb60d444p-9},
    {0x1.9e1a7f20fcb84p+31, 0x1.921fb543064c7p+0},
    {-0x1.58e573e7c2fd9p+30, -0x1.921fb5414ac09p+0},
    {0x1.8382fb87acebfp+29, 0x1.921fb53ef9dbap+0},
    {-0x1.f23d14d0a3127p+48, -0x1.921fb54442d1p+0},
    {0x1.c1a9b3334704dp+10, 0x1.91fb459ab9f08p+0},
    {0x1.13c9b57736ab3p+64, 0x1.921fb54442d18p+0},
    {-0x1.71e1ff31a9cebp+40, -0x1.921fb54442205p+0},
    {-0x1.b0f5d51f7e614p+10, -0x1.91f9ddc3cb41dp+0},
    {-0x1.805f67b40d496p+24, -0x1.921fb499c2835p+0},
    {-0x1.70ebdcef9b1f8p+5, -0x1.8c92cb0aaa615p+0},
    {0x1.b791f5a7b5b61p+62, 0x1.921fb54442d18p+0},
    {-0x1.bbd487eff8486p+6, -0x1.8fd11571d32c3p+0},
    {-0x1.523874d85be6fp+33, -0x1.921fb543e1ef5p+0},
    {-0x1.70a781bc4a5b8p+24, -0x1.921fb4927d79cp+0},
};

// Twelve general arguments, then twelve just below 1 and twelve just above -1, where the slope of
// acos grows without bound. Near 1, acos(1 - d) is about sqrt(2 d): the first such row has d =
// 5.50e-7 and a result of about 0.0010487, so any digit lost in 1 - x shows up in it.
constexpr Case1 kAcosCases[] = {
    {-0x1.db1ab6c79ed6p-1, 0x1.613bd92e5e38cp+1},  {-0x1.ebb2a2ecb33acp-1, 0x1.6df511b3db04ap+1},
    {-0x1.8923d3a8046p-5, 0x1.9e6a0942890b5p+0},   {-0x1.3ad8fb7e69b1p-2, 0x1.e221c34055fdap+0},
    {0x1.ed52e6d5ee25cp-1, 0x1.156dfe2562022p-2},  {-0x1.07b83ed3503e4p-1, 0x1.0e528eb959d8fp+1},
    {0x1.98c9ba8372b98p-1, 0x1.4ad2d25eddebp-1},   {-0x1.7d3aa5cd60b24p-1, 0x1.3492458987af7p+1},
    {-0x1.a06b70a4fade4p-2, 0x1.fd55dad146061p+0}, {0x1.8cb06f011febp-2, 0x1.2c496f938cd49p+0},
    {0x1.20dffe4acdf2p-1, 0x1.f1510df33e4a7p-1},   {-0x1.90d169ed3122p-4, 0x1.ab37136b3741p+0},
    {0x1.ffffed8c41579p-1, 0x1.12eb03fe6e6a6p-10}, {0x1.ffffe277021f7p-1, 0x1.5bd0dd637264dp-10},
    {0x1.ffffe5e39fe35p-1, 0x1.47083a5af1e3cp-10}, {0x1.fffffbf90f6b1p-1, 0x1.00ddb2ca2843fp-11},
    {0x1.ffffe8b83c5fp-1, 0x1.34cc4d3b9dadbp-10},  {0x1.ffffe14efdc94p-1, 0x1.628f21600dd8fp-10},
    {0x1.ffffe31b424b6p-1, 0x1.58046affd97f6p-10}, {0x1.fffffa5f75eb1p-1, 0x1.2fa2b0cb0b884p-11},
    {0x1.fffff3b6200ecp-1, 0x1.c0b46dcc3a1d7p-11}, {0x1.fffff0813936cp-1, 0x1.f7dbdbfd8f96p-11},
    {0x1.ffffea3f4f24ep-1, 0x1.2a7ea227e56bp-10},  {0x1.ffffdee33535bp-1, 0x1.70472c061331ep-10},
    {-0x1.ffffe5589a1cfp-1, 0x1.91f667f8bc6e2p+1}, {-0x1.fffffc4e51dbdp-1, 0x1.92105505853e9p+1},
    {-0x1.fffff58c03c9ap-1, 0x1.9205d7d603a77p+1}, {-0x1.ffffe9732c20ap-1, 0x1.91f9b7f01cbfcp+1},
    {-0x1.ffffff3e0c6a5p-1, 0x1.9218bea7e2501p+1}, {-0x1.ffffe52f045fbp-1, 0x1.91f647cd225a4p+1},
    {-0x1.ffffe35faf9fcp-1, 0x1.91f4e7c0ad178p+1}, {-0x1.fffff800c3757p-1, 0x1.920915ba4700ap+1},
    {-0x1.ffffedad15ae6p-1, 0x1.91fd76836aa18p+1}, {-0x1.fffff17741d08p-1, 0x1.920135893dc4cp+1},
    {-0x1.ffffe49d43b87p-1, 0x1.91f5d7cf04c1dp+1}, {-0x1.fffff9a248d31p-1, 0x1.920b85f0c0d6dp+1},
};

// Half the rows lie between about -18 and 0; the rest spread from about -601 to 696. At x =
// -601.14, x / ln 2 is -867.26, so the result is 2^-868 * 2^0.74: the exponent has to be rounded
// down, not toward zero.
constexpr Case1 kExpCases[] = {
    {-0x1.18bd06943a6fbp+4, 0x1.9bee468c9a487p-26},
    {-0x1.a938ff1fcc17ap+3, 0x1.c6d3492294bcep-20},
    {-0x1.f4d1e8c846d14p+2, 0x1.a2e659a91e751p-12},
    {-0x1.58d81e6070c48p+3, 0x1.5e6d27b06e549p-16},
    {-0x1.240dd4e41836ap+2, 0x1.55ad1b33cf42bp-7},
    {-0x1.65ed16e698c8p+0, 0x1.f9f75e811f219p-3},
    {-0x1.079f12d593f7dp+3, 0x1.1535c489eed7ap-12},
    {-0x1.917d6a0a736cp+0, 0x1.aacb009de88bdp-3},
    {-0x1.5ab48dba771eep+3, 0x1.4aa09e0763512p-16},
    {-0x1.700973836ae54p+2, 0x1.a0eed03642c25p-9},
    {-0x1.1485d9a4f56d8p+4, 0x1.0c0d27809bbdfp-25},
    {-0x1.0320f53e15408p+2, 0x1.1dc42487fb78ap-6},
    {-0x1.6319bfd71ecep-1, 0x1.ffca72e5a57e4p-2},
    {-0x1.26cc69dd490d8p+1, 0x1.99623ceb16ce4p-4},
    {-0x1.560fda9f4857p+1, 0x1.1afd225fdb237p-4},
    {-0x1.ad8d1e1982b6p+2, 0x1.3ee9236f771eep-10},
    {-0x1.efe09c5439b6ap+7, 0x1.3b309ed5aff89p-358},
    {0x1.d6d28bf8e3a3cp+8, 0x1.311d8c8ee6581p+679},
    {0x1.d4ea5e7c478p-1, 0x1.3fdbf3acd48ffp+1},
    {-0x1.0eadc615ddc6p+5, 0x1.235a9bd491e7p-49},
    {-0x1.2c9193645fb1cp+9, 0x1.ac3667e59e526p-868},
    {0x1.8042180a59148p+8, 0x1.4a3d5cb5d132dp+554},
    {0x1.135a78c7f2536p+9, 0x1.6a898465421aap+794},
    {0x1.2426385168526p+9, 0x1.f39e5faa84ba4p+842},
    {0x1.54b31573ea8p+5, 0x1.5b752662e30abp+61},
    {0x1.c0f023af60714p+8, 0x1.9a581878f88f8p+647},
    {0x1.5c2ecc7dd7dc4p+9, 0x1.8fd2df4ff5a54p+1004},
    {0x1.af4915f78dd7cp+8, 0x1.28d1aaf87a545p+622},
    {-0x1.f54c2064cfa18p+8, 0x1.b7d211c8d6349p-724},
    {-0x1.8334ff7c08af8p+8, 0x1.4cc31cc24e51dp-559},
    {-0x1.0a00139a61e68p+9, 0x1.66631d701de6bp-768},
    {-0x1.168d15ef205a8p+9, 0x1.34fb0d9e034bdp-804},
};

// Bases 10, 2 and 0.5 come first, then fourth roots, bases of extreme size, and negative bases
// with whole exponents. An error in the logarithm is multiplied by |y ln x|, about 348 for the row
// that reaches 2^502, so the logarithm needs some nine bits beyond a double. With a negative base
// the parity of y sets the sign: 13 and 7 give negative results, 18 and -14 positive ones.
constexpr Case2 kPowCases[] = {
    {10.0, -0x1.67fa850a17ee2p+0, 0x1.41881253626d5p-5},
    {10.0, 0x1.515e7cd27bf7p-2, 0x1.115202af38eefp+1},
    {10.0, -0x1.7fed5ddd861aap+1, 0x1.067cca69ed94dp-10},
    {10.0, -0x1.54581a44f522p-3, 0x1.5d35aea25f7f9p-1},
    {10.0, 0x1.324fd419ba998p+0, 0x1.f721625792a0cp+3},
    {10.0, -0x1.389509e88204p-5, 0x1.d4ef71f102417p-1},
    {10.0, 0x1.5fdc36688e074p+0, 0x1.7af1699b0cafdp+4},
    {10.0, -0x1.0dab6eb528e04p+1, 0x1.003ec5262dd4bp-7},
    {10.0, -0x1.8956bcd0bdacfp+0, 0x1.dc5d88a8a0765p-6},
    {10.0, 0x1.2627bb5efa534p+0, 0x1.c304926cbc0b4p+3},
    {10.0, 0x1.4a2095e5d03cp-4, 0x1.3434130d6dd8bp+0},
    {10.0, -0x1.2e7fefb74c66ap+1, 0x1.1bec4bb97f49bp-8},
    {2.0, -0x1.395b74f2bd07bp+2, 0x1.1318a706426fap-5},
    {2.0, -0x1.0bea90b4b51cp+2, 0x1.c2022999ec6a7p-5},
    {2.0, -0x1.104086b88c7a3p+2, 0x1.ad5d81270c4d1p-5},
    {2.0, -0x1.79885b0a1e5e8p+2, 0x1.129301ebc4daap-6},
    {2.0, -0x1.1d94f0ed9a44ep+3, 0x1.0dc4497be2542p-9},
    {2.0, -0x1.71cc229e6e091p+2, 0x1.2a91663a860a8p-6},
    {0.5, 0x1.378649df6b813p+2, 0x1.189c7641f3a59p-5},
    {0.5, 0x1.4cbb9d465e7eep-2, 0x1.98bf522943e86p-1},
    {0.5, 0x1.471e2b9f6d6e3p+1, 0x1.5c597a420426ap-3},
    {0.5, 0x1.10a421034d8d2p+2, 0x1.ab8f4e42ef693p-5},
    {0.5, 0x1.374f80ee3aef2p-2, 0x1.9eb7ba966a7adp-1},
    {0.5, 0x1.306e28051140bp+2, 0x1.2f05845b200d3p-5},
    {0x1.b1668db12eff9p+1, 0.25, 0x1.5b439a08899c1p+0},
    {0x1.d17b1aba8333p-4, 0.25, 0x1.2945e1ef1b127p-1},
    {0x1.abfd163cff6b7p-3, 0.25, 0x1.5a2cc3ca8c64dp-1},
    {0x1.a9d87c45d3ea1p+0, 0.25, 0x1.22bb6cbad4912p+0},
    {0x1.8ceb8a7aadaf1p-1, 0.25, 0x1.e06d8c30ae69ep-1},
    {0x1.8746fe50fed85p-2, 0.25, 0x1.928bec982a5f2p-1},
    {0x1.5ae37bd82908fp-1, 0.25, 0x1.d083e7b1e5eccp-1},
    {0x1.191fd067f0fb7p+3, 0.25, 0x1.b8bc08d5463cfp+0},
    {0x1.a758c87e275dfp+838, -0x1.0776e2d6bd008p-2, 0x1.270811d9ec0a8p-216},
    {0x1.454869bd5584p+93, 0x1.0ce85a1ebe5e4p-2, 0x1.6d51fd67667ccp+24},
    {0x1.bba019e545873p-110, -0x1.bab34f999c8f4p-2, 0x1.28af8912a3b84p+47},
    {0x1.3e83499a5b518p-853, -0x1.bf7b2c26c41ap-4, 0x1.1cea265d3b07dp+93},
    {0x1.79066aaf75356p+755, -0x1.f0a1224e6d0f8p-3, 0x1.b7e0befed919p-184},
    {0x1.2de9a34e201dep-589, -0x1.b49299eb21a54p-1, 0x1.04af9c0441fe3p+502},
    {0x1.a9528e7651ed9p-166, -0x1.c2482de6d0a9ap-1, 0x1.455276cded782p+145},
    {0x1.8bad4d330aa8dp+333, -0x1.0fadb6025e1fp-3, 0x1.ac44bacd6a08fp-45},
    {0x1.aae30a373264fp-341, -0x1.fe81646aed57p-1, 0x1.347b5f02b2bddp+339},
    {0x1.c08480e37d6c9p-244, -0x1.74cce5cc87108p-2, 0x1.7364d95a9fd27p+88},
    {-0x1.3e303abee1e39p+4, 0x1.2p+4, 0x1.90f2d6ef0250ap+77},
    {-0x1.2aea2fc7c30bap+3, 0x1.ap+3, -0x1.dfedbe340acf4p+41},
    {-0x1.497962e5a1412p+2, 0x1.cp+2, -0x1.765368c4e3299p+16},
    {-0x1.189c545a8352cp+3, -0x1.cp+3, 0x1.1b4535546acbp-44},
    {-0x1.082bdac715078p+3, 0x1p+4, 0x1.a7397b4fbf2cfp+48},
    {-0x1.32cf3772c0c5ap+4, -0x1p+2, 0x1.f058b2f6f4b0bp-18},
};

// Taking the array by reference lets N be deduced from its length, so a row added to a table is
// tested without any count to update. f must be a plain function from double to double.
template <size_t N>
void ExpectCorrectlyRounded(double (*f)(double), const Case1 (&cases)[N]) {
  // EXPECT_TRUE carries on after a failure, so one run reports all bad rows. The argument is
  // printed in hexadecimal, the notation of the tables, so its row can be found by searching.
  for (const Case1& c : cases) EXPECT_TRUE(SameBits(f(c.x), c.want)) << std::hexfloat << c.x;
}

// The second table needs a separate look because tiny angles have to keep their relative
// precision, not just be close to zero.
TEST(PortableMath, SinIsCorrectlyRounded) {
  ExpectCorrectlyRounded(Sin, kSinCases);
  ExpectCorrectlyRounded(Sin, kSinSmallCases);
}
// Cosine has no table of tiny arguments, since there the result is simply 1; the special values
// cover that end.
TEST(PortableMath, CosIsCorrectlyRounded) {
  ExpectCorrectlyRounded(Cos, kCosCases);
}
// Where tangent is a quotient of sine and cosine, it must be formed from more than rounded
// doubles: two correctly rounded values divided need not give the correctly rounded quotient.
TEST(PortableMath, TanIsCorrectlyRounded) {
  ExpectCorrectlyRounded(Tan, kTanCases);
}
// The rows run from 2^-64 to 2^64 in size and have both signs, so they cover x below 1 as well as
// x above 1, where atan x = pi / 2 - atan(1 / x).
TEST(PortableMath, AtanIsCorrectlyRounded) {
  ExpectCorrectlyRounded(Atan, kAtanCases);
}
// All arguments lie strictly inside (-1, 1); the end points and values outside the domain are left
// to the special cases.
TEST(PortableMath, AcosIsCorrectlyRounded) {
  ExpectCorrectlyRounded(Acos, kAcosCases);
}
// These results are all normal doubles. The overflow and underflow edges, including the smallest
// subnormal, are tested with the special values.
TEST(PortableMath, ExpIsCorrectlyRounded) {
  ExpectCorrectlyRounded(Exp, kExpCases);
}

// Has its own loop because ExpectCorrectlyRounded takes functions of one argument only.
TEST(PortableMath, PowIsCorrectlyRounded) {
  for (const Case2& c : kPowCases) {
    // Prints base and exponent together, since base 10 or exponent 0.25 alone would fit many rows.
    EXPECT_TRUE(SameBits(Pow(c.x, c.y), c.want)) << std::hexfloat << c.x << " ^ " << c.y;
  }
}

// The special values of C's Annex F.
TEST(PortableMath, SpecialValues) {
  // One table serves Sin, Tan and Atan because all three behave like x near zero: they keep the
  // sign of a zero and return a subnormal unchanged, the cubic term being far too small to matter.
  const Case1 sinCases[] = {{0.0, 0.0},
                            {-0.0, -0.0},
                            {kInf, kNaN},
                            {-kInf, kNaN},
                            {kNaN, kNaN},
                            {kSubnormal, kSubnormal},
                            {-kSubnormal, -kSubnormal}};
  for (const Case1& c : sinCases) {
    // The -0.0 row passes only because SameBits looks at the sign bit; a result of +0.0 would
    // fail.
    EXPECT_TRUE(SameBits(Sin(c.x), c.want)) << c.x;
    EXPECT_TRUE(SameBits(Tan(c.x), c.want)) << c.x;
    // Infinity is where Atan parts from the other two: it has the limit pi / 2 with the sign of x,
    // so the NaN in the table is replaced for those rows. The NaN and finite rows keep their
    // expected values.
    EXPECT_TRUE(
        SameBits(Atan(c.x), std::isinf(c.x) ? std::copysign(0x1.921fb54442d18p+0, c.x) : c.want))
        << c.x;
  }
  // x^2 / 2 for the subnormal is around 2^-2149, so 1 is the correctly rounded cosine, and cosine
  // drops the sign of zero.
  for (double x : {0.0, -0.0, kSubnormal}) EXPECT_TRUE(SameBits(Cos(x), 1.0)) << x;
  EXPECT_TRUE(SameBits(Cos(kInf), kNaN));
  // Squaring 1e300 would overflow, and 1 / x is far below half a unit in the last place of pi / 2,
  // so the result must be exactly the double nearest pi / 2.
  EXPECT_TRUE(SameBits(Atan(1e300), 0x1.921fb54442d18p+0));
  EXPECT_TRUE(SameBits(Atan(-1e300), -0x1.921fb54442d18p+0));

  // acos(1) must be +0.0, not -0.0, and both zeros give pi / 2. The argument 1.0000000000000002 is
  // the next double above 1, so NaN has to begin right outside the domain, with no tolerance.
  const Case1 acosCases[] = {{1.0, 0.0},
                             {-1.0, 0x1.921fb54442d18p+1},
                             {0.0, 0x1.921fb54442d18p+0},
                             {-0.0, 0x1.921fb54442d18p+0},
                             {1.0000000000000002, kNaN},
                             {-kInf, kNaN},
                             {kNaN, kNaN}};
  for (const Case1& c : acosCases) EXPECT_TRUE(SameBits(Acos(c.x), c.want)) << c.x;

  // 710 and -746 lie just past the limits of about 709.78 and -745.13. At 1e308 even the product
  // with 64 / ln 2 overflows, so the range must be checked before a step count is formed. The last
  // two rows sit just inside: the first stays finite, 213 units below the largest double, and the
  // second gives the smallest subnormal.
  const Case1 expCases[] = {{0.0, 1.0},
                            {-0.0, 1.0},
                            {kInf, kInf},
                            {-kInf, 0.0},
                            {kNaN, kNaN},
                            {710.0, kInf},
                            {-746.0, 0.0},
                            {1e308, kInf},
                            {-1e308, 0.0},
                            {0x1.62e42fefa39efp+9, 0x1.fffffffffff2ap+1023},
                            {-0x1.74385446d71c3p+9, 0x1p-1074}};
  // exp(0) has to be exactly 1 for either zero; a result one unit away would fail here.
  for (const Case1& c : expCases) EXPECT_TRUE(SameBits(Exp(c.x), c.want)) << c.x;
}

// The order of Pow's checks matters: an exponent of 0 or a base of 1 gives 1 even if the other
// argument is NaN, so both must be settled before NaN is passed on.
TEST(PortableMath, PowSpecialValues) {
  // Whether y is an odd integer decides the sign for a negative base, zero and infinity included:
  // -0.0 to the 3 is -0.0 but squared is 0.0, and -10 to the 309 overflows to -infinity. 1e308
  // counts as even, as does each finite double of 2^54 or more. A negative finite base with a
  // fractional y gives NaN.
  const Case2 cases[] = {
      {kNaN, 0.0, 1.0},
      {1.0, kNaN, 1.0},
      {-1.0, kInf, 1.0},
      {-1.0, -kInf, 1.0},
      {-1.0, 1e308, 1.0},
      {-1.0, 3.0, -1.0},
      {kNaN, 1.0, kNaN},
      {2.0, kNaN, kNaN},
      {0.5, kInf, 0.0},
      {0.5, -kInf, kInf},
      {2.0, kInf, kInf},
      {2.0, -kInf, 0.0},
      {0.0, 3.0, 0.0},
      {-0.0, 3.0, -0.0},
      {-0.0, 2.0, 0.0},
      {0.0, -3.0, kInf},
      {-0.0, -3.0, -kInf},
      {-0.0, -2.0, kInf},
      {kInf, 0.5, kInf},
      {kInf, -0.5, 0.0},
      {-kInf, 3.0, -kInf},
      {-kInf, 2.0, kInf},
      {-kInf, -3.0, -0.0},
      {-kInf, -2.0, 0.0},
      {-2.0, 0.5, kNaN},
      {-2.0, 3.0, -8.0},
      {-2.0, -2.0, 0.25},
      {10.0, 400.0, kInf},
      {10.0, -400.0, 0.0},
      {-10.0, 309.0, -kInf},
      {10.0, -1.5, 0x1.030dc4ea03a72p-5},
      {2.0, -1074.0, kSubnormal},
      {2.0, 1023.0, 0x1p1023},
      {1e300, 1e300, kInf},
  };
  for (const Case2& c : cases) {
    // Results of -0.0, as for (-infinity)^-3, are told apart from 0.0 here, which EXPECT_EQ on
    // doubles would let pass.
    EXPECT_TRUE(SameBits(Pow(c.x, c.y), c.want)) << c.x << " ^ " << c.y;
  }
}

// Far beyond any angle a design forms, the reduction is no longer exact; the results must still be
// numbers in range.
TEST(PortableMath, HugeAnglesStayInRange) {
  // Even 1e7 is about 6.4 million quarter turns, past the 2^20 for which the reduction is exact.
  // From 2^53 on neighbouring doubles are at least 2 apart, and at 1e300 the gap dwarfs a full
  // turn; the last value is the largest magnitude a double has.
  for (double x : {1e7, -3e12, 0x1p53, 1e300, -std::numeric_limits<double>::max()}) {
    // A NaN fails this check too, since it compares false with everything, so no separate test for
    // it is needed.
    EXPECT_LE(std::fabs(Sin(x)), 1.0) << x;
    EXPECT_LE(std::fabs(Cos(x)), 1.0) << x;
    // Tangent has no bound to hold it to, so the check only rules out NaN, as would come from
    // infinity minus infinity or 0 / 0 inside a failed reduction.
    EXPECT_FALSE(std::isnan(Tan(x))) << x;
  }
}

}  // namespace
}  // namespace orvasonic::math

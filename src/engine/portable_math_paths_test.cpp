// The two paths of the engine's own functions held against each other: the fast path must give
// the double-double path's bits wherever it answers, and answer almost always.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/double_double.h"
#include "engine/portable_math.h"
#include "engine/portable_math_paths.h"
#include "engine/portable_math_tables.h"

namespace orvasonic::math {
namespace {

// Compares representations, not values: 0.0 and -0.0 differ here although == calls them equal, so
// a lost sign of zero is caught. Two NaNs count as the same whatever their sign or payload,
// because == would reject even identical ones.
bool SameBits(double a, double b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// One row of a hard-case table: the argument that varies and the correctly rounded result expected
// for it. For the powers, x is whichever of base and exponent the matching Subject leaves free.
struct Case {
  double x;
  double want;
};
// A base and an exponent without an expected result, since the test that uses these pairs takes
// the double-double path's answer as its measure.
struct Case2 {
  double x;
  double y;
};

// Arguments whose exact result lies within 2^-9 units in the last place of a halfway point
// between two doubles (found with a multiple-precision library, which also gave the correctly
// rounded results): the fast path's bound decides some of them either way.
constexpr Case kSinHardCases[] = {
    {0x1.0d02c3c1f6e78p+0, 0x1.bc548f9d7f48ap-1},  // within 2^-15 units of halfway
    {0x1.daeb3e41716bcp+0, 0x1.eb707d5daa08cp-1},  // within 2^-15 units of halfway
    {0x1.e21852ba5515dp+0, 0x1.e738744097945p-1},  // within 2^-15 units of halfway
    {0x1.543adfd1dcdb3p+1, 0x1.dc14623cef312p-2}, {0x1.ad2d775797064p-1, 0x1.7ca784b3d4c60p-1},
    {0x1.419263495ad99p+1, 0x1.2d5b93be5f3b4p-1}, {0x1.80f31b5b69642p+1, 0x1.11f6be0c4de20p-3},
    {0x1.67c2f066cbf55p+0, 0x1.f901852a33991p-1}, {0x1.fef95f0a2c845p-2, 0x1.ea07fca884fd6p-2},
    {0x1.3ce6129392488p-1, 0x1.290c9ef82488ap-1}, {0x1.0e2cb3583bf25p+1, 0x1.b72971e9f44eap-1},
    {0x1.ab95afe204cbep-2, 0x1.9f445d58de279p-2}, {0x1.ac64f8880dc99p+0, 0x1.fd4e76965336ep-1},
    {0x1.893c12d34151ap+0, 0x1.ffb0fd77c0829p-1}, {0x1.92514bc5891c5p+0, 0x1.fffff6650a0f0p-1},
    {0x1.dcf375c908011p-1, 0x1.9ae6dd696046cp-1}, {0x1.a50a20df6d029p-4, 0x1.a44c691d53722p-4},
    {0x1.c5199ac746d0fp-1, 0x1.8c3b587881b4bp-1}, {0x1.b3b07372c9010p-1, 0x1.80fa719e282fap-1},
    {0x1.0bcd9ce6f6e9fp-2, 0x1.08c2c4c316210p-2}, {0x1.8ff1657b3fcf1p+0, 0x1.fffb3e61f977bp-1},
    {0x1.50de793dcac9ep+1, 0x1.f3b7bb39c1e7dp-2}, {0x1.e8b788db914efp+0, 0x1.e2fcdcac4bc89p-1},
    {0x1.175c49f1774b0p+1, 0x1.a3288798fe9d4p-1}, {0x1.623f606019fcdp+1, 0x1.76245c0f506fdp-2},
    {0x1.f633a36999eddp+0, 0x1.d95f54143cf15p-1}, {0x1.8fae24b690684p-2, 0x1.859bef28ec3d0p-2},
};

// The arguments lie on both sides of pi/2, so both signs of the result occur. The ones near pi/2,
// such as 0x1.9f111cdaf451fp+0 (about 1.62), give small results, where the reduction has cancelled
// leading digits.
constexpr Case kCosHardCases[] = {
    {0x1.4ce9a807fdd5ep+0, 0x1.117bfca9a276dp-2},   // within 2^-15 units of halfway
    {0x1.bcd0c32c0bb7bp+0, -0x1.53f3be8b95e20p-3},  // within 2^-15 units of halfway
    {0x1.50ccbf99bd9dap+1, -0x1.bec255e28da2fp-1},  // within 2^-15 units of halfway
    {0x1.72cde0ddfa273p-2, 0x1.decc020261e03p-1},  {0x1.00d6399d9766ap+1, -0x1.b0366886b71a1p-2},
    {0x1.53288bf2fe66ep+1, -0x1.c34a9ee5e7907p-1}, {0x1.d4bd1f6d4d79bp-3, 0x1.f2a5e5c432cafp-1},
    {0x1.c8d0811bacf23p+0, -0x1.b234512e814e6p-3}, {0x1.47802db151e0ap-5, 0x1.ff974564fada6p-1},
    {0x1.aa8cce5435bd9p-1, 0x1.585c847f0f93ap-1},  {0x1.36a8bb2931889p+1, -0x1.82c0a9681f3b2p-1},
    {0x1.0d4a010f04a92p+1, -0x1.042b0399f4aa0p-1}, {0x1.7d603c935fb8fp-3, 0x1.f725f0ec80af6p-1},
    {0x1.6a6e4b7f5cf8cp+0, 0x1.3c45fa9fde1c7p-3},  {0x1.1c2a87ebbd587p+1, -0x1.358ce16fa8488p-1},
    {0x1.142da79a084bap+1, -0x1.1b8394c2884d8p-1}, {0x1.57e26b3af7d2ep+1, -0x1.cbe922728af3ap-1},
    {0x1.9f111cdaf451fp+0, -0x1.9dffc878341bap-5}, {0x1.e4513c95fc32fp-1, 0x1.2b836ad207378p-1},
    {0x1.544d1e82d27e2p+1, -0x1.c56ec1a0e5040p-1}, {0x1.8922905d03fafp+0, 0x1.1f957b9592c6dp-5},
    {0x1.c531bd18fda2ap-1, 0x1.442fcd4535d78p-1},  {0x1.7a8c9a0e80578p+0, 0x1.78a947b940892p-4},
    {0x1.4abe3d760d30ep-1, 0x1.98d61ea3c8a22p-1},  {0x1.aebb8c801f701p-2, 0x1.d35e4ea7f8c1ep-1},
    {0x1.1353715b236b5p+1, -0x1.18ab2a3e41892p-1}, {0x1.066f06655ce72p+1, -0x1.d860a9cecbe2bp-2},
};

// The arguments stay between 0 and pi/2, where the tangent grows without bound: the first one,
// about 1.416, already gives about 6.4, so a small error in the reduced argument is magnified in
// the result.
constexpr Case kTanHardCases[] = {
    {0x1.6a675f455d31ap+0, 0x1.992be341db304p+2},  // within 2^-15 units of halfway
    {0x1.4d0e531236562p-1, 0x1.85a0f12f24a86p-1},  // within 2^-15 units of halfway
    {0x1.50c04c9bf6ad7p+0, 0x1.ea4e52f1a1b98p+1},  // within 2^-15 units of halfway
    {0x1.41f9165a1c564p+0, 0x1.8b61e7a6d69c5p+1}, {0x1.4fc5e52392286p+0, 0x1.e2c058c93ebd9p+1},
    {0x1.2d0972fe7e9b3p+0, 0x1.3321885551a0fp+1}, {0x1.fa0343f15facbp-1, 0x1.849fe82a0339fp+0},
    {0x1.60dffc8cd79f8p-2, 0x1.6f8a496e290aep-2}, {0x1.c775e2ae34f33p-4, 0x1.c958d680bf98fp-4},
    {0x1.2311dd1553566p-1, 0x1.47171d0126bd4p-1}, {0x1.1b4839b1f881cp-4, 0x1.1bbc12c0b8beap-4},
    {0x1.0405f1dd368b6p+0, 0x1.9cd3314ae7dd3p+0}, {0x1.eb62cb040dac1p-2, 0x1.0a77b0ced2b11p-1},
    {0x1.2d9ad4cba910ap-1, 0x1.561fec26c5dd2p-1}, {0x1.4929fe6e5ae76p-4, 0x1.49dfdcf720693p-4},
    {0x1.27711f6a741b4p-2, 0x1.2fec10184731cp-2}, {0x1.d6f0e036857afp-2, 0x1.fb3755565c04bp-2},
    {0x1.c9b61eee51a7cp-2, 0x1.ead83995a5207p-2}, {0x1.579ab185a2f58p+0, 0x1.1314b755aad20p+2},
    {0x1.0d5039b952f7ep-1, 0x1.293f27a60bee5p-1}, {0x1.d7ec6ce8d383bp-1, 0x1.5166e3ae5c0a5p+0},
    {0x1.34ba7d196f54dp-1, 0x1.6086c923bdcc6p-1}, {0x1.4d5e19f961823p+0, 0x1.d1112c3c9c9cep+1},
    {0x1.d07e93fe53ad8p-1, 0x1.476cd135e1118p+0}, {0x1.1d24597492487p+0, 0x1.04567f13e2ec0p+1},
    {0x1.394650a2aff1ep+0, 0x1.61e04f5791344p+1}, {0x1.3f765d1bc0413p-1, 0x1.709549195d6afp-1},
};

constexpr Case kAtanHardCases[] = {
    {-0x1.efb47ace76400p-3, -0x1.e659f245c5366p-3}, {-0x1.31a0dc1141400p+1, -0x1.2c971edfb88cbp+0},
    {0x1.9e3f8d486bab0p+0, 0x1.046ae41a59becp+0},   {-0x1.4afaeba3701bap+1, -0x1.33a7f503053cap+0},
    {-0x1.8713c01ae6be8p+0, -0x1.fb7d9705fc98ap-1}, {0x1.2cfa2fa7ea24ap+1, 0x1.2b2f1a3ac61dap+0},
    {-0x1.74fede80ceef6p+1, -0x1.3d7f22de18ab3p+0}, {-0x1.aed23914bc9e0p+1, -0x1.4830df8e3922dp+0},
    {-0x1.ae36af8503a2ep+1, -0x1.48179bc3e1e3cp+0}, {-0x1.ec06ce96ff0d4p+0, -0x1.174e9ba3a788fp+0},
    {-0x1.d36bdf095da6ep+1, -0x1.4db2958cadc1bp+0}, {-0x1.d269361f988a0p+0, -0x1.119e269185209p+0},
    {0x1.380b86ca0cc04p+1, 0x1.2e78c4a055310p+0},   {0x1.a178277426fccp+0, 0x1.054d811be7784p+0},
    {0x1.422d3a290747ep+1, 0x1.314fa9e0a00d3p+0},   {-0x1.da043dd3fb180p+0, -0x1.135b54a1f9780p+0},
    {0x1.64f129ff28e94p+0, 0x1.e5b1354f8b0e8p-1},   {-0x1.2667fc9b7c2e2p+1, -0x1.29221b71bf0e4p+0},
    {-0x1.6bd4be824e540p+0, -0x1.ea5026272b55bp-1}, {0x1.4011ca53bf050p+1, 0x1.30bbbfb82a162p+0},
    {-0x1.c447dc46753cep+1, -0x1.4b85069534125p+0}, {0x1.423375fe1bff0p-1, 0x1.1f9521d899bd9p-1},
    {-0x1.d8fb0391f3d00p+0, -0x1.131f569e3feb0p+0}, {0x1.a6c6f98ebfae2p+1, 0x1.46dcfba94a260p+0},
};

// Both signs occur, and magnitudes on both sides of 0.5, where the evaluation changes its method.
// A negative argument gives a result above pi/2: the first row takes about -0.605 to about 2.22.
constexpr Case kAcosHardCases[] = {
    {-0x1.35bbf83aadac6p-1, 0x1.1c395012696aep+1},  // within 2^-15 units of halfway
    {-0x1.1534424806ab8p-1, 0x1.124b07b67ffc8p+1},  // within 2^-15 units of halfway
    {-0x1.85601ea235c40p-6, 0x1.98355b49b7206p+0},  // within 2^-15 units of halfway
    {0x1.e7dcefbfcd042p-1, 0x1.3bad3656dde6dp-2},  {0x1.c5980c71aeff4p-2, 0x1.1ca530a906ef3p+0},
    {0x1.7cfdf6c4be310p-4, 0x1.7a4702c1d9e19p+0},  {0x1.a14638e369ec0p-2, 0x1.26adae017e866p+0},
    {-0x1.8910e11d4480cp-1, 0x1.3918355f2f925p+1}, {-0x1.a90708450503ap-1, 0x1.466aff6dcb6c9p+1},
    {-0x1.375bd55d7f19cp-1, 0x1.1cbc141f47cb8p+1}, {0x1.2d283278620fep-1, 0x1.e249add7e376dp-1},
    {0x1.3a5fe458fa3b4p-1, 0x1.d1bf2bc5d63d0p-1},  {0x1.8a15d5aaf8480p-7, 0x1.8f0b84bbabff2p+0},
    {0x1.e0ecca3b3b990p-4, 0x1.73ff1e40754c1p+0},  {0x1.93ef933cc44acp-1, 0x1.52ccd14abd5afp-1},
    {0x1.29694943aedb6p-1, 0x1.e6e789b03df92p-1},  {0x1.54fee1ab2dfa0p-4, 0x1.7cc974bc26598p+0},
    {-0x1.de665b06990dap-1, 0x1.637e71232dd5ap+1}, {0x1.8242a50a8ff70p-3, 0x1.618ce66de39abp+0},
    {0x1.0bd20dff2fa88p-2, 0x1.4e6181892a74ep+0},  {0x1.19ce3fb361b60p-5, 0x1.8950d1633c964p+0},
    {0x1.9db5941402a70p-1, 0x1.428fb46df59b7p-1},  {0x1.7d97a973f2226p-1, 0x1.75aa522558e9dp-1},
    {0x1.20271bd131436p-1, 0x1.f230dae8185fdp-1},  {0x1.cf0979d98d080p-5, 0x1.83a56fc8c991dp+0},
    {-0x1.3a787ae7501a4p-1, 0x1.1db7b43b8654fp+1}, {-0x1.4b42e54ae2884p-1, 0x1.23209d2b1ab5bp+1},
};

// Most arguments are negative, so most results are below 1, down to about 2^-13 for an argument
// near -9.2.
constexpr Case kExpHardCases[] = {
    {-0x1.f45284bd6dfbep+1, 0x1.48bf8d5ca0dd2p-6},  // within 2^-15 units of halfway
    {0x1.c3b9ae24dd970p-1, 0x1.354c5f145c0cbp+1},   // within 2^-15 units of halfway
    {0x1.16ecb0b8efdf0p-1, 0x1.b96674fe7da08p+0},   // within 2^-15 units of halfway
    {0x1.62c1bbfe2bd80p-3, 0x1.306ac1967aa5dp+0},   {-0x1.64b360bd82a12p+1, 0x1.f8d045517238bp-5},
    {-0x1.03fbb59d83430p-1, 0x1.342319e852123p-1},  {-0x1.f7bc8a1a101f8p+0, 0x1.1e4267478f52ap-3},
    {-0x1.9deeb83ea78f0p+0, 0x1.968b937804ea7p-3},  {-0x1.94c009d0517a8p+1, 0x1.5ad1a4cf5de53p-5},
    {-0x1.6c66800096db8p+1, 0x1.db57a4af5bb31p-5},  {-0x1.5538f02d390f0p+1, 0x1.1cd9d7ac638e1p-4},
    {-0x1.943507cb299e8p+1, 0x1.5c4b16c05581bp-5},  {-0x1.4981e8305fbf2p+1, 0x1.3826d46dff5b4p-4},
    {-0x1.9d86e5836b121p+2, 0x1.99a51bb60abfep-10}, {-0x1.4666120ef308bp+2, 0x1.8f907daaa5ef3p-8},
    {0x1.75dcb785e0240p-1, 0x1.09a9cfe6fc70bp+1},   {-0x1.aab4a4242c6e0p+2, 0x1.4d6907c25d1e2p-10},
    {-0x1.003e14329ae9dp+3, 0x1.5d1a3e7aec0dfp-12}, {-0x1.0dbb39c058504p+2, 0x1.e446b3c6b2c39p-7},
    {0x1.9abd60ad72dc0p-3, 0x1.38da692ad1f8bp+0},   {-0x1.3dfe4fea20f52p+2, 0x1.c7a468d316635p-8},
    {-0x1.bc13cabb7c8b8p+0, 0x1.696262ad44a1bp-3},  {-0x1.27bd42aac44acp+3, 0x1.966b4a283bfddp-14},
    {-0x1.fb43a3162e45ep+1, 0x1.3764db7ee5d61p-6},  {-0x1.25a64c24d948ap+3, 0x1.b1d864d1e82b4p-14},
    {-0x1.2cead8ebbee5bp+2, 0x1.297ceb25ad109p-7},  {-0x1.ccf03c1dae2f0p+2, 0x1.8694908c7238bp-11},
};

// Here x is the exponent of a power of ten. The first row reads 10^1.7225, about 52.78, which is
// the 0x1.a63c...p+5 beside it.
constexpr Case kPow10HardCases[] = {
    {0x1.b8f3a2cf30768p+0, 0x1.a63cfe35337cep+5},  // within 2^-15 units of halfway
    {0x1.eb0b38dfd7690p+0, 0x1.4b489c0ffc970p+6},  // within 2^-15 units of halfway
    {0x1.d60818704f904p+0, 0x1.123bdbd595bbcp+6},  // within 2^-15 units of halfway
    {-0x1.0476498bfb7dcp+1, 0x1.2e67e1734e6f4p-7}, {-0x1.7236fdc97125cp+1, 0x1.4febb09479eabp-10},
    {-0x1.a3a04264195f8p-1, 0x1.36469a6e87b71p-3}, {-0x1.529a6c65bc444p+1, 0x1.2899cd18f98ddp-9},
    {0x1.30a5a24a10444p+0, 0x1.efa70e07b476dp+3},  {0x1.df05370cd0120p-3, 0x1.b6ab2ed20021bp+0},
    {0x1.42d35811e92b6p+1, 0x1.4cb77f10e4995p+8},  {-0x1.6cdeb6c838864p+1, 0x1.71d289ca1230ap-10},
    {-0x1.651135ce70620p+0, 0x1.4a0ffb21ed4bfp-5}, {0x1.b877360454e50p-1, 0x1.cff15e5193c31p+2},
    {0x1.fdb3cfd7d1758p+0, 0x1.87d18a1eed6aap+6},  {-0x1.2375754f3a1b0p-1, 0x1.141606ab39798p-2},
    {-0x1.a6c89ed0844c4p+0, 0x1.6d874a2f4990cp-6}, {-0x1.c770915fe8002p+0, 0x1.107eb867db38ep-6},
    {0x1.83d5fc1cdab00p-4, 0x1.3e5da783cba60p+0},  {-0x1.f2eff42466f00p-1, 0x1.b26217d808873p-4},
    {0x1.01498c3034ffap+1, 0x1.995ef472a0e47p+6},  {0x1.593f736a7b408p+0, 0x1.6510096414363p+4},
    {0x1.3e1c767e7e938p-1, 0x1.0b9a5a3192286p+2},  {0x1.02c8dae340686p+1, 0x1.a48c0c128b2d5p+6},
    {0x1.b413bee219c10p-2, 0x1.553ec50448e8cp+1},  {0x1.ee6ab69b8b518p+0, 0x1.557d0021175dep+6},
    {-0x1.2b7e68c0143ffp+0, 0x1.14fd27c576b1cp-4}, {-0x1.131380c160255p+1, 0x1.d0fe6fade9095p-8},
};

// Here x is the exponent and the base is 0.5, so larger arguments give smaller results: the third
// row, about 3.576, gives about 0.0839.
constexpr Case kPowHalfHardCases[] = {
    {0x1.846ee84b5abf0p-3, 0x1.c0ed2cc4f0c21p-1}, {0x1.2475f0e70d940p-5, 0x1.f37c4f3d7d0dfp-1},
    {0x1.c9b44576e2725p+1, 0x1.5781346edbd2cp-4}, {0x1.aceea9fc38dc4p+1, 0x1.916b5e2f06eb4p-4},
    {0x1.d8b0409161135p+1, 0x1.3cbb86b0ab85ep-4}, {0x1.02782f404a41cp+1, 0x1.f932e13f459f0p-3},
    {0x1.ea02c9ef871d4p+1, 0x1.205f5d9c4104bp-4}, {0x1.92b1d61e3457ep+1, 0x1.ceb4658d278b5p-4},
    {0x1.9c64677d02700p-3, 0x1.bd4d05cb35d8cp-1}, {0x1.9cb1323847439p+1, 0x1.b6520d70262ddp-4},
    {0x1.a818fc4039af8p+1, 0x1.9c115394b9af9p-4}, {0x1.189af9c186df0p-1, 0x1.5e2d7173da318p-1},
    {0x1.2245a14d00f20p-4, 0x1.e77522ceb2fbdp-1}, {0x1.2a5469f6145bcp+0, 0x1.c88e73a0afe24p-2},
    {0x1.de1813520cda0p-1, 0x1.0c0657d91448cp-1}, {0x1.a32420f7a0886p+0, 0x1.492de9078d815p-2},
    {0x1.46edbe5cecba6p+0, 0x1.a6898b1c62736p-2}, {0x1.1a445a190effap+0, 0x1.dcd9d6cbd38f5p-2},
    {0x1.bec6db3fb2760p-4, 0x1.dab7878ab8c34p-1}, {0x1.bb8da5729baa8p+1, 0x1.72dcbf8908bc7p-4},
    {0x1.2b3fadb48927bp+1, 0x1.951883ec411f9p-3}, {0x1.f6cb3f368cb01p+1, 0x1.0d15f6549b8ffp-4},
    {0x1.34c2931d9b0cap+0, 0x1.bbd7d6c14d50ap-2}, {0x1.2e8707338498ep+0, 0x1.c3658fa0712b4p-2},
};

// Here x is the base and the exponent is 0.25: the first row takes the fourth root of about 26.42,
// which is about 2.267. The table must be run with the subject "pow(x, 0.25)", not with one whose
// exponent varies.
constexpr Case kPowQuarterHardCases[] = {
    {0x1.a6cba169a2e6dp+4, 0x1.2235ca1b42f4fp+1}, {0x1.a65a043aaa752p+3, 0x1.e7f1f5f067387p+0},
    {0x1.6edcdf41ab869p+4, 0x1.181868613c1aep+1}, {0x1.0afbab84bdc6bp+4, 0x1.02b3e22fc8397p+1},
    {0x1.577d5837686f0p+4, 0x1.1385f90945c83p+1}, {0x1.e7f30446942eep+3, 0x1.f9e0df41f887ep+0},
    {0x1.b355f26ece061p+4, 0x1.2456a99e61770p+1}, {0x1.80ea32c23b433p+1, 0x1.511d8d1244b80p+0},
    {0x1.6e695718b30f1p+4, 0x1.1802588341082p+1}, {0x1.ee41e6a2e443bp+3, 0x1.fb8169d776b43p+0},
    {0x1.33f4c5ae27a20p+1, 0x1.3ed4937806a39p+0}, {0x1.04d340284b25fp+4, 0x1.0132a752e4b46p+1},
    {0x1.477049b059cfdp+4, 0x1.103f209af46ebp+1}, {0x1.794a38b27bfd6p+4, 0x1.1a1091d20a5a1p+1},
    {0x1.0c49148c7be90p+4, 0x1.030480ed500b1p+1}, {0x1.83b1bbcf82ed5p+3, 0x1.dd9c8e43854c6p+0},
    {0x1.118edd9cf3f58p+3, 0x1.b5bd1573c8561p+0}, {0x1.667eaf9ab3d8fp+4, 0x1.167bfacd4dfe3p+1},
    {0x1.993c4882e9a47p+4, 0x1.1fdacc492dd99p+1}, {0x1.0b0aa2763cb2ap+3, 0x1.b31bad099d1d4p+0},
    {0x1.cb35065362427p+4, 0x1.284426aa82a5ep+1}, {0x1.84b5231b358bbp+4, 0x1.1c2cc68af8eb2p+1},
    {0x1.c340ac570195cp+2, 0x1.a128489d3ceebp+0}, {0x1.df8a2b9449411p+3, 0x1.f7af3dd9b0e5fp+0},
};

// One function under test: its fast path, its double-double path, the public function and the
// arguments the designs give it.
struct Subject {
  const char* name;
  // Plain function pointers, so a two-argument power fits only through a lambda that captures
  // nothing and has its fixed base or exponent written into its body.
  bool (*fast)(double, double&);
  double (*reference)(double);
  double (*full)(double);
  // The range for the main agreement run and the one range on which the fallback rate is measured,
  // so widening it can also change whether that test passes.
  double lo;
  double hi;
  // In the rows aimed at one delicate region this is a second region rather than a wider one:
  // "acos near 1" uses 0.49 to 0.51 here. The agreement test samples it, the rate test does not.
  double wideLo;  // a wider range, beyond the designs' own
  double wideHi;
};

// The order matters: the hard-case test picks its subjects by position, 0 for sin up to 9 for
// "pow(x, 0.25)". A row inserted among the first ten shifts the later ones and pairs tables with
// the wrong function, so new rows belong at the end. The ranges of the powers keep results finite
// and normal: 1e80 to the power -3.7 is about 1e-296.
const Subject kSubjects[] = {
    {"sin", fast::Sin, double_double::Sin, Sin, 0.002, 3.1, -1e5, 1e5},
    {"cos", fast::Cos, double_double::Cos, Cos, 0.002, 3.1, -1e5, 1e5},
    {"tan", fast::Tan, double_double::Tan, Tan, 0.001, 1.5, -100.0, 100.0},
    {"atan", fast::Atan, double_double::Atan, Atan, -4.0, 4.0, -1e6, 1e6},
    {"acos", fast::Acos, double_double::Acos, Acos, -1.0, 1.0, -1.0, 1.0},
    {"exp", fast::Exp, double_double::Exp, Exp, -20.0, 1.0, -707.0, 709.0},
    {"pow(10, y)", [](double y, double& r) { return fast::Pow(10.0, y, r); },
     [](double y) { return double_double::Pow(10.0, y); }, [](double y) { return Pow(10.0, y); },
     -3.0, 3.0, -300.0, 300.0},
    {"pow(0.5, y)", [](double y, double& r) { return fast::Pow(0.5, y, r); },
     [](double y) { return double_double::Pow(0.5, y); }, [](double y) { return Pow(0.5, y); }, 0.0,
     4.0, -1000.0, 1000.0},
    {"pow(2, y)", [](double y, double& r) { return fast::Pow(2.0, y, r); },
     [](double y) { return double_double::Pow(2.0, y); }, [](double y) { return Pow(2.0, y); },
     -8.0, 0.0, -1000.0, 1000.0},
    {"pow(x, 0.25)", [](double x, double& r) { return fast::Pow(x, 0.25, r); },
     [](double x) { return double_double::Pow(x, 0.25); }, [](double x) { return Pow(x, 0.25); },
     0.03, 30.0, 1e-300, 1e300},
    {"pow(x, -3.7)", [](double x, double& r) { return fast::Pow(x, -3.7, r); },
     [](double x) { return double_double::Pow(x, -3.7); }, [](double x) { return Pow(x, -3.7); },
     0.1, 10.0, 1e-80, 1e80},
    // Where the reductions and the branches of the fast path meet or lose digits.
    {"acos near 1", fast::Acos, double_double::Acos, Acos, 0.999999, 1.0, 0.49, 0.51},
    {"acos near -1", fast::Acos, double_double::Acos, Acos, -1.0, -0.999999, -1e-5, 1e-5},
    {"tan near pi/2", fast::Tan, double_double::Tan, Tan, 1.5707, 1.5709, -1e-4, 1e-4},
    {"sin near pi", fast::Sin, double_double::Sin, Sin, 3.14159, 3.1416, -1e-6, 1e-6},
    {"cos near pi/2", fast::Cos, double_double::Cos, Cos, 1.5707, 1.5709, 4.71238, 4.71239},
    {"exp near 0", fast::Exp, double_double::Exp, Exp, -1e-6, 1e-6, -0x1p-40, 0x1p-40},
    {"tan small", fast::Tan, double_double::Tan, Tan, 0.0005, 0.03125, 0.03, 0.033},
    // acos's two regions (its arc sine expansion, and H with the square root), exp where the
    // reduction's lower part is largest.
    {"acos |x|<=0.5", fast::Acos, double_double::Acos, Acos, -0.5, 0.5, -0x1p-20, 0x1p-20},
    {"acos |x|>0.5", fast::Acos, double_double::Acos, Acos, 0.5, 1.0, -1.0, -0.5},
    {"exp wide", fast::Exp, double_double::Exp, Exp, -707.0, 707.0, 690.0, 707.0},
};

// The total follows from 21 subjects with two ranges each: 21 * 2 * 100000 = 4200000. It changes
// whenever a subject is added.
constexpr int kAgreementSamples = 100000;  // per range and subject: 4.2 million in all
constexpr int kRateSamples = 100000;
// A fraction, not a percentage. The comparison is strict, so with 100000 samples 999 fallbacks
// pass and 1000 fail.
constexpr double kMostFallbacks = 0.01;

// The fixed seed makes a failure repeatable with the same standard library; the distribution's
// algorithm is left to the library, so another one may draw other values. The draws are uniform in
// value, not in exponent: between 1e-300 and 1e300 about nine in ten exceed 1e299 and tiny
// arguments practically never come up. Small magnitudes therefore need a range or a case of their
// own.
std::vector<double> Arguments(double lo, double hi, int count, unsigned seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> pick(lo, hi);
  std::vector<double> xs(static_cast<std::size_t>(count));
  for (double& x : xs) x = pick(random);
  return xs;
}

// Counts the arguments where the fast path answered with other bits than the double-double path,
// and checks the public function against the double-double path on every argument.
int Disagreements(const Subject& s, const std::vector<double>& xs) {
  // Counts only wrong answers of the fast path. A mismatch of the public function is reported on
  // the spot and is not part of the returned number, so a result of 0 alone does not say that the
  // public function agreed.
  int bad = 0;
  for (double x : xs) {
    const double want = s.reference(x);
    double got = 0.0;
    // The order of the two conditions matters: when the fast path declines, got still holds its
    // initial 0.0 and must not be compared. Declining is no error here; how often it happens is
    // measured by the fallback test.
    if (s.fast(x, got) && !SameBits(got, want)) {
      // At most three wrong answers are printed per call, but counting goes on, so the caller's
      // message still shows the full number. The hexadecimal form shows the exact double, which
      // can be pasted back as a literal.
      if (++bad <= 3)
        ADD_FAILURE() << s.name << std::hexfloat << "(" << x << "): " << got << " instead of "
                      << want;
    }
    // Runs for declined arguments too, and so covers the switch to the reference as well as the
    // fast path's own answers.
    if (!SameBits(s.full(x), want)) ADD_FAILURE() << s.name << std::hexfloat << "(" << x << ")";
  }
  return bad;
}

TEST(PortableMathPaths, FastPathGivesTheDoubleDoubleBits) {
  // Each range gets a seed of its own, so two subjects with equal ranges, such as sin and cos, are
  // tried on different arguments.
  unsigned seed = 1;
  for (const Subject& s : kSubjects) {
    EXPECT_EQ(Disagreements(s, Arguments(s.lo, s.hi, kAgreementSamples, seed++)), 0) << s.name;
    EXPECT_EQ(Disagreements(s, Arguments(s.wideLo, s.wideHi, kAgreementSamples, seed++)), 0)
        << s.name << " (wide)";
  }
}

// The double-double path is the slow one: over the designs' arguments the fast path must answer
// nearly every call.
TEST(PortableMathPaths, FallbackIsRareOverTheDesignsArguments) {
  // Starts beyond the 42 seeds that the agreement test uses, so the rate is measured on other
  // draws.
  unsigned seed = 100;
  for (const Subject& s : kSubjects) {
    int fallbacks = 0;
    for (double x : Arguments(s.lo, s.hi, kRateSamples, seed++)) {
      double r = 0.0;
      // Only the yes or no counts here; whether the answers are right is the agreement test's
      // matter. Without this test a fast path that always declined would pass that one, since it
      // would never give a wrong answer.
      if (!s.fast(x, r)) ++fallbacks;
    }
    const double rate = static_cast<double>(fallbacks) / kRateSamples;
    EXPECT_LT(rate, kMostFallbacks) << s.name;
    // Printed for passing subjects too, so that a rate creeping towards the limit can be seen
    // before the test fails.
    std::printf("%-14s fallback %.3f %%\n", s.name, 100.0 * rate);
  }
}

// Pairs one table with the subject that evaluates it. The tables differ in length, so a pointer
// and a count stand for the array; both pointers refer to constants with static lifetime and
// nothing is owned.
struct HardSet {
  const char* name;
  const Case* cases;
  std::size_t count;
  const Subject* subject;
};

// Taking the array by reference lets N be deduced, so the count cannot drift from the table when
// rows are added; as a plain pointer the length would be lost. The subject is an index into
// kSubjects and is not checked against its size.
template <std::size_t N>
HardSet Hard(const char* name, const Case (&cases)[N], int subject) {
  return {name, cases, N, &kSubjects[subject]};
}

TEST(PortableMathPaths, ArgumentsNearHalfwayPointsAreCorrectlyRounded) {
  // The last index is 9 because position 8 holds "pow(2, y)", which has no table. The names given
  // here only label failures; the index decides which function runs.
  const HardSet sets[] = {
      Hard("sin", kSinHardCases, 0),          Hard("cos", kCosHardCases, 1),
      Hard("tan", kTanHardCases, 2),          Hard("atan", kAtanHardCases, 3),
      Hard("acos", kAcosHardCases, 4),        Hard("exp", kExpHardCases, 5),
      Hard("pow10", kPow10HardCases, 6),      Hard("pow0.5", kPowHalfHardCases, 7),
      Hard("pow.25", kPowQuarterHardCases, 9)};
  // Totals over all the tables together, not per function: one function may answer all its cases,
  // or decline them all, without failing the test.
  int answered = 0;
  int declined = 0;
  for (const HardSet& set : sets) {
    for (std::size_t i = 0; i < set.count; ++i) {
      const Case& c = set.cases[i];
      // The public function and the reference are each held against the stored result, not against
      // each other, so an error common to both would still show.
      EXPECT_TRUE(SameBits(set.subject->full(c.x), c.want)) << set.name << std::hexfloat << c.x;
      EXPECT_TRUE(SameBits(set.subject->reference(c.x), c.want))
          << set.name << std::hexfloat << c.x;
      double got = 0.0;
      // A declined case is acceptable, since this close to a halfway point the error bound may not
      // settle the rounding; a wrong bit in a given answer is not.
      if (set.subject->fast(c.x, got)) {
        ++answered;
        EXPECT_TRUE(SameBits(got, c.want)) << set.name << std::hexfloat << c.x;
      } else {
        ++declined;
      }
    }
  }
  // The cases reach both sides of the bound.
  EXPECT_GT(answered, 0);
  // If no case were declined, the table would no longer reach the arguments the bound cannot
  // decide, and a bound that had become too generous could go unnoticed.
  EXPECT_GT(declined, 0);
}

// The ends of the fast path's ranges and the arguments where its reduction loses digits: the
// public function still gives the double-double bits.
TEST(PortableMathPaths, EdgesOfTheFastRangesGiveTheDoubleDoubleBits) {
  constexpr double kPiDouble = 0x1.921fb54442d18p+1;
  // Near a multiple of pi/2 the reduction subtracts almost equal numbers and few digits remain:
  // the sine of the double nearest pi is about 1.2e-16. So pi stands here with its neighbours on
  // both sides, 0x1.921fb54442d19p+1 above and the nextafter value below. 1647099.0 lies just
  // under 2^20 * pi/2, about 1647099.33, which is listed as well, and 0x1p-500 comes with the
  // double just below it.
  const double angles[] = {0x1p-500,
                           0x1.fffffffffffffp-501,
                           0x1p-30,
                           kPiDouble,
                           kPiDouble / 2.0,
                           3.0 * kPiDouble / 2.0,
                           2.0 * kPiDouble,
                           0x1.921fb54442d19p+1,
                           std::nextafter(kPiDouble, 0.0),
                           1647099.0,
                           0x1.921fb54442d18p+20,
                           0x1.921fb54442d18p+19,
                           0x1p20 * 1.5707963267948966};
  for (double x : angles) {
    // Each angle is tried with both signs, so an error in restoring the sign after the reduction
    // would show as different bits.
    for (double v : {x, -x}) {
      EXPECT_TRUE(SameBits(Sin(v), double_double::Sin(v))) << std::hexfloat << v;
      EXPECT_TRUE(SameBits(Cos(v), double_double::Cos(v))) << std::hexfloat << v;
      EXPECT_TRUE(SameBits(Tan(v), double_double::Tan(v))) << std::hexfloat << v;
    }
  }
  // The values ending in ...0001 are the next doubles beyond their limits, as the spacing near 707
  // is 2^-43, about 1.1e-13. exp(709) is about 8.2e307 and still finite. At 2^-60 the exact result
  // is so close to 1 that it rounds to 1.0.
  for (double x : {-707.0, -707.0000000000001, 707.0, 707.0000000000001, 709.0, 709.0000000000001,
                   0x1p-60, -0x1p-60, 1e-300}) {
    EXPECT_TRUE(SameBits(Exp(x), double_double::Exp(x))) << std::hexfloat << x;
  }
  // At 2^54 the arctangent is within about 5.6e-17 of pi/2 and rounds to the double nearest pi/2.
  // The next larger double and the neighbour of 1.0 stand beside their limits to catch a
  // comparison that is off by one step.
  for (double x : {0x1p-500, 0x1p54, 0x1.0000000000001p54, 1.0, 0x1.0000000000001p0, 0.5}) {
    EXPECT_TRUE(SameBits(Atan(x), double_double::Atan(x))) << std::hexfloat << x;
  }
  // 0.5 appears with both its neighbours, since the method changes there. For the joints, 0.5 -
  // 2^-7 = 0.4921875 is 31 / 64 + 1 / 128, and 1 - 2^-7 leaves 1 - |x| = 1 / 128, the joint for j
  // = 0; a change of the interval width needs new values here.
  for (double x : {0x1.fffffffffffffp-1, -0x1.fffffffffffffp-1, 0.0, 0.5, -0.5, 0x1p-60,
                   0x1.0000000000001p-1, -0x1.0000000000001p-1, 0x1.fffffffffffffp-2,
                   -0x1.fffffffffffffp-2, 0x1p-1000, 0.9999, -0.9999,
                   // where the expansions' intervals meet (j / 64 + 1 / 128 in |x| and in 1 - |x|)
                   0.5 - 0x1p-7, -(0.5 - 0x1p-7), 1.0 - 0x1p-7, -(1.0 - 0x1p-7), 0x1p-7, -0x1p-7,
                   0.5 + 0x1p-7, -(0.5 + 0x1p-7)}) {
    EXPECT_TRUE(SameBits(Acos(x), double_double::Acos(x))) << std::hexfloat << x;
  }
  // Exact results (powers of two and their roots) and the ends of the normal range.
  const Case2 powers[] = {{2.0, 3.0},
                          {0.5, 5.0},
                          {16.0, 0.25},
                          {0.0625, 0.25},
                          {10.0, 2.0},
                          {10.0, -1.0},
                          {2.0, -1021.0},
                          {2.0, 1022.0},
                          {0x1p-1022, 0.25},
                          {0x1.0000000000001p0, 1e15},
                          {0x1.fffffffffffffp-1, -1e15},
                          {10.0, 307.0},
                          {10.0, -307.0}};
  // The bases next to 1 with exponents of 1e15 magnify any error in the logarithm: (1 +
  // 2^-52)^1e15 is e^0.222, about 1.249, so an absolute error in the logarithm grows by a factor
  // of 1e15. 2^-1021 is twice the smallest normal double, and 0x1p-1022 is that smallest one used
  // as a base.
  for (const Case2& c : powers) {
    EXPECT_TRUE(SameBits(Pow(c.x, c.y), double_double::Pow(c.x, c.y)))
        << std::hexfloat << c.x << " ^ " << c.y;
  }
}

// Processors with fused multiply-add take the fused variant; it must answer exactly when the
// portable one does, with the same bits, so that every processor gives the same words.
TEST(PortableMathPaths, FusedVariantGivesThePortableBits) {
  // Must come before any call into fast_fused, whose instructions such a processor cannot execute;
  // the macro returns from the test. Where the processor has them, fast already means the fused
  // variant, so this comparison is what ties the portable variant to the checks made through fast.
  if (!HasFusedMultiplyAdd()) GTEST_SKIP() << "no fused multiply-add on this processor";
  struct Pair {
    const char* name;
    bool (*portable)(double, double&);
    bool (*fused)(double, double&);
    double lo;
    double hi;
  };
  const Pair pairs[] = {
      {"sin", fast_portable::Sin, fast_fused::Sin, -10.0, 10.0},
      {"cos", fast_portable::Cos, fast_fused::Cos, -10.0, 10.0},
      {"tan", fast_portable::Tan, fast_fused::Tan, -10.0, 10.0},
      {"atan", fast_portable::Atan, fast_fused::Atan, -10.0, 10.0},
      {"acos", fast_portable::Acos, fast_fused::Acos, -1.0, 1.0},
      {"tan small", fast_portable::Tan, fast_fused::Tan, -0.04, 0.04},
      {"sin unreduced", fast_portable::Sin, fast_fused::Sin, -0.8, 0.8},
      {"exp", fast_portable::Exp, fast_fused::Exp, -700.0, 700.0},
      {"pow(x, 0.25)", [](double x, double& r) { return fast_portable::Pow(x, 0.25, r); },
       [](double x, double& r) { return fast_fused::Pow(x, 0.25, r); }, 1e-3, 1e3},
      {"pow(10, y)", [](double y, double& r) { return fast_portable::Pow(10.0, y, r); },
       [](double y, double& r) { return fast_fused::Pow(10.0, y, r); }, -300.0, 300.0},
  };
  unsigned seed = 200;
  for (const Pair& p : pairs) {
    int differences = 0;
    for (double x : Arguments(p.lo, p.hi, kAgreementSamples, seed++)) {
      double a = 0.0;
      double b = 0.0;
      const bool answeredA = p.portable(x, a);
      const bool answeredB = p.fused(x, b);
      // Declining is compared as well as the value, because an argument answered by one variant
      // only is a difference even if the reference would then supply the same bits. The values are
      // compared only when both answered; otherwise a and b may just be their initial zeros.
      if (answeredA != answeredB || (answeredA && !SameBits(a, b))) ++differences;
    }
    EXPECT_EQ(differences, 0) << p.name;
  }
}

TEST(PortableMathPaths, SinCosGivesSinAndCos) {
  // Checks the public functions against each other, not against the reference; the agreement test
  // links Sin and Cos to the reference.
  for (double x : Arguments(-10.0, 10.0, 50000, 7)) {
    double s = 0.0;
    double c = 0.0;
    SinCos(x, s, c);
    EXPECT_TRUE(SameBits(s, Sin(x))) << std::hexfloat << x;
    EXPECT_TRUE(SameBits(c, Cos(x))) << std::hexfloat << x;
  }
  // For infinity and NaN the expected results are NaN, which SameBits accepts with any payload.
  // The pair 0.0 and -0.0 checks that the combined function keeps the same sign of zero as Sin.
  for (double x : {0.0, -0.0, std::numeric_limits<double>::infinity(), std::nan(""), 1e300}) {
    double s = 0.0;
    double c = 0.0;
    SinCos(x, s, c);
    EXPECT_TRUE(SameBits(s, Sin(x))) << x;
    EXPECT_TRUE(SameBits(c, Cos(x))) << x;
  }
}

// The constant is stored apart from the functions, so it is held against both the public function
// and the reference; a change to either that moved this one value would otherwise leave the
// constant behind.
TEST(PortableMathPaths, AtanOfHalfIsItsConstant) {
  EXPECT_TRUE(SameBits(kAtanOfHalf, Atan(0.5)));
  EXPECT_TRUE(SameBits(kAtanOfHalf, double_double::Atan(0.5)));
}

// The fast path's two parts of ln 2 / 256 against the double-double path's three of ln 2 / 64
// (a quarter of them is exact): the same value within 2^-90, and the high part short enough that
// every reduction's multiple of it is exact.
TEST(PortableMathPaths, FastExpReductionPartsAreLn2Over256) {
  // Starts with the largest part and adds the smaller ones, keeping the sum as a double-double: a
  // plain double would round away the very digits that the comparison needs.
  const DD three =
      Add(Add(DD{kLn2Over64Part1 * 0.25, 0.0}, kLn2Over64Part2 * 0.25), kLn2Over64Part3 * 0.25);
  const DD two = Add(DD{kLn2Over256High, 0.0}, kLn2Over256Low);
  const DD difference = Sub(two, three);
  // The limit is relative to the constant: 2^-90 times about 0.0027 is about 2.2e-30. Looking at
  // the high part alone is enough for a magnitude, since the low part is only its rounding
  // remainder.
  EXPECT_LT(std::fabs(difference.hi), 0x1p-90 * kLn2Over256High);
  // These are 18-bit integers with many set bits; 262143 is 2^18 - 1. They cover the range, as 707
  // / (ln 2 / 256) is about 261116. An 18-bit factor times one of at most 35 bits fits into the 53
  // bits of a double, so lengthening the high part would break this.
  for (double n : {262143.0, 262141.0, 174763.0, -262143.0}) {
    // The low part of TwoProd is the rounding error of the product, so zero means that the product
    // was exact.
    EXPECT_EQ(TwoProd(n, kLn2Over256High).lo, 0.0) << n;
  }
}

// A fourth root by two corrected square roots: exactly representable results and their
// neighbours.
TEST(PortableMathPaths, FastFourthRootsOfExactPowers) {
  for (double r : {0.5, 1.5, 3.0, 0x1.fffffffffffffp-1, 0x1.0000000000001p+0, 7.0, 0x1p-200}) {
    // For 3.0 this gives 81, whose root is 3 again. The two values next to 1 use all 53 bits, so
    // their product is rounded; that is why the checks below compare with the reference's root and
    // not with r.
    const double x = r * r * r * r;  // exact: r has few bits
    double got = 0.0;
    // The fast path may decline without failing the test; the public function is checked in either
    // case.
    if (fast::Pow(x, 0.25, got)) {
      EXPECT_TRUE(SameBits(got, double_double::Pow(x, 0.25))) << std::hexfloat << r;
    }
    EXPECT_TRUE(SameBits(Pow(x, 0.25), double_double::Pow(x, 0.25))) << std::hexfloat << r;
  }
}

}  // namespace
}  // namespace orvasonic::math

/*
 * Pins the kind of chosen coefficient words by their absolute numbers, so that a section that
 * moves or a rule that changes is noticed.
 */
#include "engine/word_kinds.h"

#include <gtest/gtest.h>

namespace orvasonic {
namespace {

struct Case {
  int word;
  WordKind kind;
};

TEST(WordKinds, NamesTheIntegerWordsOfEachSection) {
  // Several entries sit on both sides of a border, such as 660 as a fraction against 661 as an
  // integer. The sums are an equaliser record's start plus an offset: 274 + 73 is the counterpart
  // of 174 = 101 + 73, one record of 173 words further on, and so has the same kind.
  const Case cases[] = {
      {0, WordKind::kInteger},        {2, WordKind::kQ31},
      {7, WordKind::kInteger},        {8, WordKind::kQ31},
      {21, WordKind::kInteger},       {34, WordKind::kQ31},
      {37, WordKind::kInteger},       {42, WordKind::kQ31},
      {47, WordKind::kInteger},       {48, WordKind::kInteger},
      {49, WordKind::kQ31},           {50, WordKind::kInteger},
      {61, WordKind::kInteger},       {62, WordKind::kQ31},
      {81, WordKind::kInteger},       {88, WordKind::kQ31},
      {92, WordKind::kQ31},           {95, WordKind::kQ31},
      {101, WordKind::kInteger},      {102, WordKind::kInteger},
      {104, WordKind::kQ31},          {109, WordKind::kInteger},
      {164, WordKind::kQ31},          {174, WordKind::kInteger},
      {274 + 73, WordKind::kInteger}, {447 + 2, WordKind::kInteger},
      {620, WordKind::kInteger},      {621, WordKind::kQ31},
      {632, WordKind::kInteger},      {639, WordKind::kQ31},
      {642, WordKind::kInteger},      {643, WordKind::kInteger},
      {644, WordKind::kQ31},          {651, WordKind::kInteger},
      {652, WordKind::kQ31},          {659, WordKind::kQ31},
      {660, WordKind::kQ31},          {661, WordKind::kInteger},
  };
  for (const Case& c : cases) EXPECT_EQ(CoefsWordKind(c.word), c.kind) << "word " << c.word;
}

}  // namespace
}  // namespace orvasonic

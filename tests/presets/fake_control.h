// A fake control library for the tests of the substitute shell: it exports the three functions the
// shell uses, with the types of include/OrvasonicIntelHaswell.h, and writes what it receives into
// its record. A test loads the same file, sets the record's answers and reads what arrived.
#pragma once

#include <stdint.h>

extern "C" {

inline constexpr uint32_t kFakeControlMaxChanges = 64;

struct FakeControlChange {
  uint32_t id;
  double value;
};

struct FakeControlRecord {
  // Answers, set by the test.
  bool giveNoHandle;  // HalvoFX_Initialize answers null
  bool refuseOneId;   // HalvoFX_SetParameter answers 0 for refusedId
  uint32_t refusedId;
  // What arrived.
  uint32_t initializeCalls;
  uint32_t uninitializeCalls;
  void* lastUninitialized;
  uint32_t changeCount;  // also counts changes beyond kFakeControlMaxChanges
  FakeControlChange changes[kFakeControlMaxChanges];
};

using FakeControlRecordFn = FakeControlRecord* (*)();

}  // extern "C"

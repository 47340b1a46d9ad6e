// The fake control library of fake_control.h. Its handle is the address of its record.
#include "fake_control.h"

#include "OrvasonicIntelHaswell.h"

namespace {

FakeControlRecord record;

}  // namespace

extern "C" {

FakeControlRecord* FakeControl_Record() {
  return &record;
}

HalvoFxHandle HalvoFX_Initialize(const char* /*first*/, uint32_t /*number*/,
                                 const char* /*third*/) {
  ++record.initializeCalls;
  return record.giveNoHandle ? nullptr : &record;
}

int32_t HalvoFX_Uninitialize(HalvoFxHandle handle) {
  ++record.uninitializeCalls;
  record.lastUninitialized = handle;
  return handle == &record ? 1 : 0;
}

int32_t HalvoFX_SetParameter(HalvoFxHandle handle, uint32_t id, double value) {
  if (handle != &record) return 0;
  if (record.changeCount < kFakeControlMaxChanges) record.changes[record.changeCount] = {id, value};
  ++record.changeCount;
  return record.refuseOneId && id == record.refusedId ? 0 : 1;
}

}  // extern "C"

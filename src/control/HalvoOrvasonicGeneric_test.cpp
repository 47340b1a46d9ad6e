/*
 * Checks the base control in two ways: what its common bodies answer, and where its operations sit
 * in the virtual table. A control without overrides is called through the interface for the first,
 * and the entry numbers are decoded from member function pointers for the second. One table of the
 * operations without arguments feeds both checks, while the three that take arguments are written
 * out beside it. A small line of classes then shows destruction and overriding through the
 * interface, recording into two globals that the destruction test resets before use.
 */
#include "control/HalvoOrvasonicGeneric.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A control that overrides nothing: every slot shows the common body.
class BareControl : public CHalvoOrvasonicGeneric {};

using NoArgumentSlot = bool (CHalvoOrvasonicGeneric::*)();

struct NumberedSlot {
  NoArgumentSlot operation;
  int slot;
};

// The 41 entries are slots 0 to 44 less the destructor (0) and the operations with arguments (1, 3
// and 4). The size is spelled out, so a row left out would still compile and leave a null member
// pointer at the end, which must not be called.
constexpr std::array<NumberedSlot, 41> kNoArgumentSlots = {{
    {&CHalvoOrvasonicGeneric::Uninitialize, 2},        {&CHalvoOrvasonicGeneric::Reserved05, 5},
    {&CHalvoOrvasonicGeneric::Reserved06, 6},          {&CHalvoOrvasonicGeneric::Reserved07, 7},
    {&CHalvoOrvasonicGeneric::Reserved08, 8},          {&CHalvoOrvasonicGeneric::Reserved09, 9},
    {&CHalvoOrvasonicGeneric::IsConnectionActive, 10}, {&CHalvoOrvasonicGeneric::Reserved11, 11},
    {&CHalvoOrvasonicGeneric::Reserved12, 12},         {&CHalvoOrvasonicGeneric::Reserved13, 13},
    {&CHalvoOrvasonicGeneric::Reserved14, 14},         {&CHalvoOrvasonicGeneric::Reserved15, 15},
    {&CHalvoOrvasonicGeneric::Reserved16, 16},         {&CHalvoOrvasonicGeneric::Reserved17, 17},
    {&CHalvoOrvasonicGeneric::Reserved18, 18},         {&CHalvoOrvasonicGeneric::Reserved19, 19},
    {&CHalvoOrvasonicGeneric::Reserved20, 20},         {&CHalvoOrvasonicGeneric::Reserved21, 21},
    {&CHalvoOrvasonicGeneric::Reserved22, 22},         {&CHalvoOrvasonicGeneric::Reserved23, 23},
    {&CHalvoOrvasonicGeneric::Reserved24, 24},         {&CHalvoOrvasonicGeneric::Reserved25, 25},
    {&CHalvoOrvasonicGeneric::Reserved26, 26},         {&CHalvoOrvasonicGeneric::Reserved27, 27},
    {&CHalvoOrvasonicGeneric::Reserved28, 28},         {&CHalvoOrvasonicGeneric::Reserved29, 29},
    {&CHalvoOrvasonicGeneric::Reserved30, 30},         {&CHalvoOrvasonicGeneric::Reserved31, 31},
    {&CHalvoOrvasonicGeneric::Reserved32, 32},         {&CHalvoOrvasonicGeneric::Reserved33, 33},
    {&CHalvoOrvasonicGeneric::Reserved34, 34},         {&CHalvoOrvasonicGeneric::Reserved35, 35},
    {&CHalvoOrvasonicGeneric::Reserved36, 36},         {&CHalvoOrvasonicGeneric::Reserved37, 37},
    {&CHalvoOrvasonicGeneric::Reserved38, 38},         {&CHalvoOrvasonicGeneric::Reserved39, 39},
    {&CHalvoOrvasonicGeneric::Reserved40, 40},         {&CHalvoOrvasonicGeneric::Reserved41, 41},
    {&CHalvoOrvasonicGeneric::Reserved42, 42},         {&CHalvoOrvasonicGeneric::Reserved43, 43},
    {&CHalvoOrvasonicGeneric::Reserved44, 44},
}};

TEST(HalvoOrvasonicGeneric, EveryCommonBodyAnswersFalse) {
  BareControl bare;
  CHalvoOrvasonicGeneric& control = bare;
  EXPECT_FALSE(control.Initialize(0, 0, 0));
  EXPECT_FALSE(control.SetParameter(1, 1.0));
  // The start value makes a write visible: a body that answers false has to leave the caller's
  // value as it was.
  double value = 42.0;
  EXPECT_FALSE(control.GetParameter(1, &value));
  EXPECT_EQ(value, 42.0);
  EXPECT_FALSE(control.GetParameter(1, nullptr));
  for (const NumberedSlot& entry : kNoArgumentSlots) {
    EXPECT_FALSE((control.*entry.operation)()) << "slot " << entry.slot;
  }
}

// Both compilers of the project follow the Itanium C++ ABI: a pointer to a virtual member function
// holds 1 + the byte offset of its entry in the virtual table, and a virtual destructor fills two
// entries (complete and deleting). So the table entry of slot s (s >= 1) is s + 1.
size_t VtableEntryOf(auto memberPointer) {
  // The first word describes the function and the second adjusts the object pointer; only the
  // first is read below.
  static_assert(sizeof(memberPointer) == 2 * sizeof(uintptr_t));
  uintptr_t word = 0;
  std::memcpy(&word, &memberPointer, sizeof word);
  // With 8-byte pointers, Initialize holds 1 + 2 * 8 = 17: the remainder is 1 and (17 - 1) / 8
  // gives entry 2.
  EXPECT_EQ(word % sizeof(void*), 1U) << "not a virtual member function pointer";
  return (word - 1) / sizeof(void*);
}

TEST(HalvoOrvasonicGeneric, OperationsSitInTheirSlots) {
  constexpr size_t kDestructorEntries = 2;
  // Slot 1 follows the two destructor entries at 1 - 1 + 2 = 2, and slot 44 lands at 45.
  auto entryOfSlot = [](int slot) { return static_cast<size_t>(slot) - 1 + kDestructorEntries; };
  EXPECT_EQ(VtableEntryOf(&CHalvoOrvasonicGeneric::Initialize), entryOfSlot(1));
  EXPECT_EQ(VtableEntryOf(&CHalvoOrvasonicGeneric::SetParameter), entryOfSlot(3));
  EXPECT_EQ(VtableEntryOf(&CHalvoOrvasonicGeneric::GetParameter), entryOfSlot(4));
  for (const NumberedSlot& entry : kNoArgumentSlots) {
    EXPECT_EQ(VtableEntryOf(entry.operation), entryOfSlot(entry.slot)) << "slot " << entry.slot;
  }
}

// A line of three classes like the library's controls, each noting its destruction.
std::vector<std::string> destroyed;
int freedObjects = 0;

class Middle : public CHalvoOrvasonicGeneric {
 public:
  ~Middle() override { destroyed.push_back("Middle"); }
  [[nodiscard]] bool IsConnectionActive() override { return true; }
};

class MostDerived : public Middle {
 public:
  ~MostDerived() override { destroyed.push_back("MostDerived"); }
  [[nodiscard]] bool GetParameter(uint32_t, double* value) override {
    *value = 1.0;
    return true;
  }
  // The virtual destructor makes a delete through the base pointer pick this operator, so the
  // count shows that the object was freed as a MostDerived.
  static void operator delete(void* p) {
    ++freedObjects;
    ::operator delete(p);
  }
};

TEST(HalvoOrvasonicGeneric, DestroyingThroughTheInterfaceRunsEveryDestructorMostDerivedFirst) {
  // The globals outlive a test, and the MostDerived on the stack of the next test also appends its
  // names, so a repeated run would otherwise start with leftovers.
  destroyed.clear();
  freedObjects = 0;
  CHalvoOrvasonicGeneric* control = new MostDerived;
  delete control;
  EXPECT_EQ(destroyed, (std::vector<std::string>{"MostDerived", "Middle"}));
  EXPECT_EQ(freedObjects, 1);
}

TEST(HalvoOrvasonicGeneric, OverridesAnswerThroughTheInterfaceAndTheRestStayFalse) {
  MostDerived derived;
  CHalvoOrvasonicGeneric& control = derived;
  double value = 0.0;
  EXPECT_TRUE(control.GetParameter(7, &value));
  EXPECT_EQ(value, 1.0);
  EXPECT_TRUE(control.IsConnectionActive());  // inherited from Middle
  EXPECT_FALSE(control.SetParameter(7, 1.0));
  EXPECT_FALSE(control.Reserved44());
}

}  // namespace

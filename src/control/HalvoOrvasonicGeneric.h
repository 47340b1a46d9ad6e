// The abstract effect control behind every handle of the exported interface.
//
// A wide interface of 45 virtual operations (slots 0 to 44), mostly empty: every operation a class
// does not override answers false, so a control supports an operation by overriding it and a
// caller learns of a missing one from the false result. The class has no data of its own and is
// only ever created as the base of a concrete control.
//
// The slot order is fixed; new operations of derived classes follow slot 44. The reserved slots
// take nothing, do nothing and are called by nobody; they keep the later slots in place.
#pragma once

#include <cstdint>

class CHalvoOrvasonicGeneric {
 public:
  CHalvoOrvasonicGeneric(const CHalvoOrvasonicGeneric&) = delete;
  CHalvoOrvasonicGeneric& operator=(const CHalvoOrvasonicGeneric&) = delete;

  // Slot 0. Destroying a control through this interface runs every destructor of its line, the
  // most derived first, and frees the object.
  virtual ~CHalvoOrvasonicGeneric();

  // Slot 1. Prepares the control; first and third are pointer-sized texts or identifiers whose
  // meaning belongs to the concrete control. True when the control is ready.
  [[nodiscard]] virtual bool Initialize(uintptr_t first, uint32_t number, uintptr_t third);
  // Slot 2. Releases what Initialize acquired.
  virtual bool Uninitialize();
  // Slot 3. Changes one parameter; true when the change has been carried out.
  [[nodiscard]] virtual bool SetParameter(uint32_t id, double value);
  // Slot 4. Reads one parameter into *value; true when *value has been written.
  [[nodiscard]] virtual bool GetParameter(uint32_t id, double* value);
  [[nodiscard]] virtual bool Reserved05();  // slot 5
  [[nodiscard]] virtual bool Reserved06();  // slot 6
  [[nodiscard]] virtual bool Reserved07();  // slot 7
  [[nodiscard]] virtual bool Reserved08();  // slot 8
  [[nodiscard]] virtual bool Reserved09();  // slot 9
  // Slot 10. True while the control is connected to its effect state.
  [[nodiscard]] virtual bool IsConnectionActive();
  [[nodiscard]] virtual bool Reserved11();  // slot 11
  [[nodiscard]] virtual bool Reserved12();  // slot 12
  [[nodiscard]] virtual bool Reserved13();  // slot 13
  [[nodiscard]] virtual bool Reserved14();  // slot 14
  [[nodiscard]] virtual bool Reserved15();  // slot 15
  [[nodiscard]] virtual bool Reserved16();  // slot 16
  [[nodiscard]] virtual bool Reserved17();  // slot 17
  [[nodiscard]] virtual bool Reserved18();  // slot 18
  [[nodiscard]] virtual bool Reserved19();  // slot 19
  [[nodiscard]] virtual bool Reserved20();  // slot 20
  [[nodiscard]] virtual bool Reserved21();  // slot 21
  [[nodiscard]] virtual bool Reserved22();  // slot 22
  [[nodiscard]] virtual bool Reserved23();  // slot 23
  [[nodiscard]] virtual bool Reserved24();  // slot 24
  [[nodiscard]] virtual bool Reserved25();  // slot 25
  [[nodiscard]] virtual bool Reserved26();  // slot 26
  [[nodiscard]] virtual bool Reserved27();  // slot 27
  [[nodiscard]] virtual bool Reserved28();  // slot 28
  [[nodiscard]] virtual bool Reserved29();  // slot 29
  [[nodiscard]] virtual bool Reserved30();  // slot 30
  [[nodiscard]] virtual bool Reserved31();  // slot 31
  [[nodiscard]] virtual bool Reserved32();  // slot 32
  [[nodiscard]] virtual bool Reserved33();  // slot 33
  [[nodiscard]] virtual bool Reserved34();  // slot 34
  [[nodiscard]] virtual bool Reserved35();  // slot 35
  [[nodiscard]] virtual bool Reserved36();  // slot 36
  [[nodiscard]] virtual bool Reserved37();  // slot 37
  [[nodiscard]] virtual bool Reserved38();  // slot 38
  [[nodiscard]] virtual bool Reserved39();  // slot 39
  [[nodiscard]] virtual bool Reserved40();  // slot 40
  [[nodiscard]] virtual bool Reserved41();  // slot 41
  [[nodiscard]] virtual bool Reserved42();  // slot 42
  [[nodiscard]] virtual bool Reserved43();  // slot 43
  [[nodiscard]] virtual bool Reserved44();  // slot 44

 protected:
  CHalvoOrvasonicGeneric() = default;
};

// Nothing but the pointer to the virtual table.
static_assert(sizeof(CHalvoOrvasonicGeneric) == sizeof(void*));

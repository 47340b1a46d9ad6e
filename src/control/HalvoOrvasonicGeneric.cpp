/*
 * Gives the base control a default body for each of its operations: it ignores its arguments,
 * changes no state and answers false. A derived control overrides those it supports, as
 * CWindowsEmbeddedControl does with Initialize, Uninitialize, SetParameter and IsConnectionActive.
 * Whatever it leaves alone ends here, so a caller reads false as "not supported" as well as
 * "failed".
 */
#include "control/HalvoOrvasonicGeneric.h"

// Defined here rather than inline so that the virtual table is emitted once, in this library.
CHalvoOrvasonicGeneric::~CHalvoOrvasonicGeneric() = default;

bool CHalvoOrvasonicGeneric::Initialize(uintptr_t, uint32_t, uintptr_t) {
  return false;
}
// False here means that there was nothing to close. CWindowsEmbeddedControl's override answers
// true even when it is not connected.
bool CHalvoOrvasonicGeneric::Uninitialize() {
  return false;
}
bool CHalvoOrvasonicGeneric::SetParameter(uint32_t, double) {
  return false;
}
// The pointer is never read or written, so a null one does no harm here and the caller's value
// stays as it was. A caller must check the result before using the value.
bool CHalvoOrvasonicGeneric::GetParameter(uint32_t, double*) {
  return false;
}
bool CHalvoOrvasonicGeneric::IsConnectionActive() {
  return false;
}

// The numbers run from 05 to 44 and leave out 10; CWindowsEmbeddedControl goes on with slot 45.
// The order of the virtual table follows the declarations in the class, not the order of these
// bodies.
bool CHalvoOrvasonicGeneric::Reserved05() {
  return false;
}
bool CHalvoOrvasonicGeneric::Reserved06() {
  return false;
}
bool CHalvoOrvasonicGeneric::Reserved07() {
  return false;
}
bool CHalvoOrvasonicGeneric::Reserved08() {
  return false;
}
bool CHalvoOrvasonicGeneric::Reserved09() {
  return false;
}
bool CHalvoOrvasonicGeneric::Reserved11() {
  return false;
}
bool CHalvoOrvasonicGeneric::Reserved12() {
  return false;
}
bool CHalvoOrvasonicGeneric::Reserved13() {
  return false;
}
bool CHalvoOrvasonicGeneric::Reserved14() {
  return false;
}
bool CHalvoOrvasonicGeneric::Reserved15() {
  return false;
}
bool CHalvoOrvasonicGeneric::Reserved16() {
  return false;
}
bool CHalvoOrvasonicGeneric::Reserved17() {
  return false;
}
bool CHalvoOrvasonicGeneric::Reserved18() {
  return false;
}
bool CHalvoOrvasonicGeneric::Reserved19() {
  return false;
}
bool CHalvoOrvasonicGeneric::Reserved20() {
  return false;
}
bool CHalvoOrvasonicGeneric::Reserved21() {
  return false;
}
bool CHalvoOrvasonicGeneric::Reserved22() {
  return false;
}
bool CHalvoOrvasonicGeneric::Reserved23() {
  return false;
}
bool CHalvoOrvasonicGeneric::Reserved24() {
  return false;
}
bool CHalvoOrvasonicGeneric::Reserved25() {
  return false;
}
bool CHalvoOrvasonicGeneric::Reserved26() {
  return false;
}
bool CHalvoOrvasonicGeneric::Reserved27() {
  return false;
}
bool CHalvoOrvasonicGeneric::Reserved28() {
  return false;
}
bool CHalvoOrvasonicGeneric::Reserved29() {
  return false;
}
bool CHalvoOrvasonicGeneric::Reserved30() {
  return false;
}
bool CHalvoOrvasonicGeneric::Reserved31() {
  return false;
}
bool CHalvoOrvasonicGeneric::Reserved32() {
  return false;
}
bool CHalvoOrvasonicGeneric::Reserved33() {
  return false;
}
bool CHalvoOrvasonicGeneric::Reserved34() {
  return false;
}
bool CHalvoOrvasonicGeneric::Reserved35() {
  return false;
}
bool CHalvoOrvasonicGeneric::Reserved36() {
  return false;
}
bool CHalvoOrvasonicGeneric::Reserved37() {
  return false;
}
bool CHalvoOrvasonicGeneric::Reserved38() {
  return false;
}
bool CHalvoOrvasonicGeneric::Reserved39() {
  return false;
}
bool CHalvoOrvasonicGeneric::Reserved40() {
  return false;
}
bool CHalvoOrvasonicGeneric::Reserved41() {
  return false;
}
bool CHalvoOrvasonicGeneric::Reserved42() {
  return false;
}
bool CHalvoOrvasonicGeneric::Reserved43() {
  return false;
}
bool CHalvoOrvasonicGeneric::Reserved44() {
  return false;
}

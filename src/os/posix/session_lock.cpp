// The session lock is a ticket lock in a lock object of its own: the shared file
// "<object name>.session" of the session folder (posix/shared_file.h), which lives as long as
// any handle has it open. The change record is in it too: it must live exactly as long.
//
// A client takes a ticket (the next number) and waits until the ticket is served; it then claims
// the turn and holds the lock until it serves the next ticket. Tickets are served in the order
// they were taken, so no client waits while later ones get in. Taking and letting go of a free
// lock are a few atomic operations on the object: no system call. A waiter sleeps on a futex of
// its own slot, which the holder that lets go wakes (a system call only when someone sleeps).
//
// Every change holds the lock from the engine update to the device's answer, so with many
// clients the lock is always wanted and each hand-over is on the critical path. Waking a sleeping
// waiter takes about as long as a whole change on a virtual machine, so the next one in line
// must already be awake when the holder lets go: the kAwakeAhead tickets right after the one
// being served wait on the processor (yielding it, bounded by kSpinLimit) instead of sleeping,
// and a holder that lets go wakes not only the ticket it serves but also those up to kAwakeAhead
// after it, ahead of their turns, which then find themselves that near. A waiter so woken has
// kAwakeAhead turns to get onto a processor, more than one wake-up of a halted one takes when a
// turn is short (a holder others wait for waits for the device's answer awake, see
// posix/held_turn.h). So at most kAwakeAhead waiters are awake at a time and the others sleep;
// the hand-over itself is a store that the awake waiter sees at once.
//
// Nobody may be able to stop the queue by dying or giving up, so every ticket is watched:
//  - Its waiter, and later its holder, keeps the robust process-shared mutex of its slot
//    (slots[ticket % kSlots]) locked from before it waits until after it has served the next
//    ticket. When its thread or process dies, the kernel marks the mutex "owner died".
//  - Every waiter, while it waits, checks the ticket being served: if the slot's mutex can be
//    taken (or is found with its owner dead) while the ticket is claimed, the holder died; if it
//    is not claimed and the slot's mutex is found with its owner dead, or the slot says its
//    waiter gave up (timed out), the waiter is gone; if no waiter showed itself in the slot for
//    kUnseenGrace (it died between taking its ticket and locking its slot), it is taken for gone
//    as well. The checker then serves the next
//    ticket in its place, with a compare-and-swap on the state word that fails if the ticket was
//    claimed or served meanwhile, so a live holder is never passed over and a waiter passed over
//    by mistake simply takes a new ticket.
//  - A change the dead holder was making is in the change record (os/session_lock.h); the next
//    holder completes it.
//
// Tickets and the state are 31-bit counters that wrap; kSlots divides 2^31 so a ticket keeps its
// slot across the wrap. More than kSlots waiters at once share slots; that costs order among
// them (a waiter may be passed over and take a new ticket), never exclusion.
#include "os/session_lock.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>
#include <new>

#include "os/client_timeout.h"
#include "os/fault_injection.h"
#include "os/posix/held_turn.h"
#include "os/posix/shared_file.h"

namespace halvo::os {
namespace {

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC, read without a system call

constexpr char kLockSuffix[] = ".session";
constexpr uint32_t kSlots = 128;
constexpr uint32_t kTicketMask = 0x7fffffff;
constexpr uint32_t kGaveUp = 0x80000000;  // in a slot's ticket: its waiter left the queue
constexpr uint32_t kNoTicket = 0xffffffff;
constexpr uint32_t kLayoutMark = 0x4c4b5432;  // a lock object of this layout
// How often a sleeping waiter looks at the ticket being served, and how long a ticket may show
// no waiter before it is taken for gone.
constexpr std::chrono::milliseconds kCheckInterval{10};
constexpr std::chrono::milliseconds kUnseenGrace{100};
// How long a waiter near in line waits on the processor for a turn to end before it sleeps:
// longer than a change to the simulated driver takes under load, far shorter than kCheckInterval.
constexpr std::chrono::microseconds kSpinLimit{500};
// How many tickets after the one being served wait awake: the next holder, and the one after it,
// woken a whole turn before it is next in line. One alone is often still waking when its turn
// comes; each one more costs a processor while that many more clients wait.
constexpr uint32_t kAwakeAhead = 2;
constexpr size_t kCacheLine = 64;

static_assert((kTicketMask + 1ull) % kSlots == 0, "a ticket keeps its slot across the wrap");
static_assert(std::atomic<uint32_t>::is_always_lock_free, "shared between processes");

struct alignas(kCacheLine) Slot {
  pthread_mutex_t owner;           // robust, process-shared: held by this ticket's waiter/holder
  std::atomic<uint32_t> ticket;    // the ticket of the waiter holding `owner` (| kGaveUp)
  std::atomic<uint32_t> wake;      // futex word: moved on when this slot's ticket is served
  std::atomic<uint32_t> sleepers;  // waiters sleeping on `wake`
};

struct LockObject {
  uint32_t layout;
  // The change record (os/session_lock.cpp): written by the holder alone, beside the layout mark
  // that is read at opens only.
  alignas(8) unsigned char record[SessionLock::kRecordBytes];
  alignas(kCacheLine) std::atomic<uint32_t> next;   // the next ticket to take
  alignas(kCacheLine) std::atomic<uint32_t> state;  // (ticket served << 1) | 1 once claimed
  Slot slots[kSlots];
};

uint32_t Served(uint32_t state) {
  return state >> 1;
}
bool IsClaimed(uint32_t state) {
  return (state & 1) != 0;
}
uint32_t Unclaimed(uint32_t ticket) {
  return (ticket & kTicketMask) << 1;
}
uint32_t Claimed(uint32_t ticket) {
  return Unclaimed(ticket) | 1;
}
// True when ticket a comes before ticket b (within half the counter's range).
bool IsBefore(uint32_t a, uint32_t b) {
  const uint32_t distance = (b - a) & kTicketMask;
  return distance != 0 && distance < (kTicketMask >> 1);
}

Slot& SlotOf(LockObject& lock, uint32_t ticket) {
  return lock.slots[ticket % kSlots];
}

LockObject& ObjectOf(void* view) {
  return *std::launder(static_cast<LockObject*>(view));
}

bool Initialise(void* view, uint32_t /*size*/) {
  auto* lock = new (view) LockObject();
  pthread_mutexattr_t attributes;
  if (::pthread_mutexattr_init(&attributes) != 0) {
    return false;
  }
  bool ready = ::pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED) == 0 &&
               ::pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0;
  for (Slot& slot : lock->slots) {
    ready = ready && ::pthread_mutex_init(&slot.owner, &attributes) == 0;
    slot.ticket.store(kNoTicket);
  }
  ::pthread_mutexattr_destroy(&attributes);
  lock->layout = kLayoutMark;
  return ready;
}

timespec AsTimespec(Clock::duration duration) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(duration - seconds);
  return timespec{static_cast<time_t>(seconds.count()), static_cast<long>(nanoseconds.count())};
}

void FutexWait(std::atomic<uint32_t>* word, uint32_t expected, Clock::duration timeout) {
  const timespec relative = AsTimespec(timeout);
  // Shared, not private: the word is in a mapping of several processes.
  ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT, expected, &relative, nullptr,
            0);
}

// Tells the waiter of `ticket` that it may be its turn.
void Wake(LockObject& lock, uint32_t ticket) {
  Slot& slot = SlotOf(lock, ticket);
  slot.wake.fetch_add(1);
  if (slot.sleepers.load() > 0) {
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&slot.wake), FUTEX_WAKE, INT_MAX, nullptr,
              nullptr, 0);
  }
}

// `following` is the ticket served now: its waiter is woken, and so are the kAwakeAhead after it,
// ahead of their turns, so that they wait on the processor (WaitForTurn) and the next hand-overs
// find them awake. Wakes no one who is not sleeping: no system call then (the ones nearer have
// been awake since the hand-overs before).
// Only a ticket taken already can have a waiter: one taken after the look at `next` here looks at
// the state afterwards (the state moved on before), finds its turn come or itself near in line,
// and neither sleeps nor needs waking; tickets are taken in order, so no later one is taken
// either. Without a waiter, no slot's line is touched.
void HandOver(LockObject& lock, uint32_t following) {
  const uint32_t next = lock.next.load();
  for (uint32_t ahead = 0; ahead <= kAwakeAhead; ++ahead) {
    const uint32_t ticket = (following + ahead) & kTicketMask;
    if (!IsBefore(ticket, next)) {
      return;
    }
    Wake(lock, ticket);
  }
}

// True when `ticket` is one of the kAwakeAhead after the one being served.
bool IsNearInLine(uint32_t ticket, uint32_t state) {
  const uint32_t distance = (ticket - Served(state)) & kTicketMask;
  return distance >= 1 && distance <= kAwakeAhead;
}

// Waits on the processor while the ticket of `state` is served (claimed or not), until `until`.
// It yields the processor at every look: on an idle processor that returns at once, and on a
// busy one the holder and the driver it waits for get to run first.
void SpinWhileServed(const LockObject& lock, uint32_t state, Clock::time_point until) {
  while (Served(lock.state.load(std::memory_order_relaxed)) == Served(state) &&
         Clock::now() < until) {
    ::sched_yield();
  }
}

// Takes the slot's mutex within the limit; a dead previous owner's hold counts as free.
bool LockSlot(Slot& slot, WaitDeadline& limit) {
  int result = ::pthread_mutex_trylock(&slot.owner);
  if (result == EBUSY) {
    const timespec until = AsTimespec(limit.End().time_since_epoch());
    do {
      result = ::pthread_mutex_clocklock(&slot.owner, CLOCK_MONOTONIC, &until);
    } while (result == EINTR);
  }
  if (result == EOWNERDEAD) {
    ::pthread_mutex_consistent(&slot.owner);
    result = 0;
  }
  return result == 0;
}

// What a waiter remembers of a served ticket that showed no waiter.
class UnseenWatch {
 public:
  [[nodiscard]] Clock::duration UnseenFor(uint32_t ticket) {
    const Clock::time_point now = Clock::now();
    if (!m_Watching || m_Ticket != ticket) {
      m_Watching = true;
      m_Ticket = ticket;
      m_Since = now;
    }
    return now - m_Since;
  }

 private:
  bool m_Watching = false;
  uint32_t m_Ticket = 0;
  Clock::time_point m_Since;
};

// Serves the ticket after the one being served when that one's waiter or holder is gone.
void CheckServedTicket(LockObject& lock, uint32_t state, UnseenWatch& watch) {
  const uint32_t served = Served(state);
  Slot& slot = SlotOf(lock, served);
  const int tried = ::pthread_mutex_trylock(&slot.owner);
  if (tried == EOWNERDEAD) {
    ::pthread_mutex_consistent(&slot.owner);
  }
  const bool slotFree = tried == 0 || tried == EOWNERDEAD;  // no live thread keeps it
  const uint32_t shown = slot.ticket.load();
  bool gone = false;
  if (IsClaimed(state)) {
    gone = slotFree;  // a holder keeps its slot until it has served the next ticket
  } else if (tried == EOWNERDEAD || shown == (served | kGaveUp) || (slotFree && shown == served)) {
    gone = true;  // it died waiting (perhaps before it could show its ticket), or gave up
  } else if (shown != served) {
    gone = watch.UnseenFor(served) >= kUnseenGrace;
  }
  if (slotFree) {
    ::pthread_mutex_unlock(&slot.owner);
  }
  const uint32_t following = (served + 1) & kTicketMask;
  if (gone && lock.state.compare_exchange_strong(state, Unclaimed(following))) {
    HandOver(lock, following);
  }
}

enum class Turn { Held, PassedOver, TimedOut };

Turn WaitForTurn(LockObject& lock, uint32_t ticket, WaitDeadline& limit) {
  Slot& mine = SlotOf(lock, ticket);
  UnseenWatch watch;
  uint32_t spunFor = kNoTicket;  // the served ticket whose turn we waited out on the processor
  for (;;) {
    const uint32_t wake = mine.wake.load();
    uint32_t state = lock.state.load();
    if (Served(state) == ticket && !IsClaimed(state)) {
      if (lock.state.compare_exchange_strong(state, Claimed(ticket))) {
        return Turn::Held;
      }
      continue;  // a checker passed us over meanwhile; the next round sees it
    }
    if (IsBefore(ticket, Served(state))) {
      return Turn::PassedOver;
    }
    CheckServedTicket(lock, state, watch);
    const Clock::time_point deadline = limit.End();
    const Clock::time_point now = Clock::now();
    if (now >= deadline) {
      return Turn::TimedOut;
    }
    // Near in line: the turn comes within kAwakeAhead turns. Once per served ticket, so that a
    // holder slower than kSpinLimit has us sleeping (and woken by its hand-over) instead of
    // spinning.
    if (IsNearInLine(ticket, state) && spunFor != Served(state)) {
      spunFor = Served(state);
      SpinWhileServed(lock, state, std::min(deadline, now + kSpinLimit));
      continue;
    }
    // The holder moves the state on before it bumps `wake` and looks at `sleepers`: either we
    // see the new state here, or it sees us sleeping, or the futex finds `wake` moved on.
    mine.sleepers.fetch_add(1);
    if (lock.state.load() == state) {
      FutexWait(&mine.wake, wake, std::min<Clock::duration>(deadline - now, kCheckInterval));
    }
    mine.sleepers.fetch_sub(1);
  }
}

// Leaves the queue: the checks of the others pass the ticket over, or we do it ourselves when
// its turn came just now.
void GiveUp(LockObject& lock, uint32_t ticket) {
  Slot& slot = SlotOf(lock, ticket);
  slot.ticket.store(ticket | kGaveUp);
  ::pthread_mutex_unlock(&slot.owner);
  uint32_t state = Unclaimed(ticket);
  const uint32_t following = (ticket + 1) & kTicketMask;
  if (lock.state.compare_exchange_strong(state, Unclaimed(following))) {
    HandOver(lock, following);
  }
}

// The turn this thread holds, for OthersWaitForHeldTurn.
struct HeldTurn {
  const LockObject* lock = nullptr;
  uint32_t ticket = 0;
};
thread_local HeldTurn t_HeldTurn;

}  // namespace

bool posix::OthersWaitForHeldTurn() {
  const HeldTurn& held = t_HeldTurn;
  return held.lock != nullptr &&
         ((held.lock->next.load(std::memory_order_relaxed) - held.ticket) & kTicketMask) > 1;
}

bool SessionLock::OpenLock(const char16_t* objectName) {
  if (FaultInjected(OsConcern::kSessionLock)) {
    return false;
  }
  posix::SharedFile opened;
  bool existed = false;
  if (!posix::OpenSharedFile(objectName, kLockSuffix, sizeof(LockObject), Initialise, &opened,
                             &existed)) {
    return false;
  }
  if (ObjectOf(opened.view).layout != kLayoutMark) {
    posix::CloseSharedFile(opened, objectName, kLockSuffix);  // another layout: not ours to use
    return false;
  }
  m_Handle = opened.file;
  m_Folder = opened.folder;
  m_Object = opened.view;
  m_Record = ObjectOf(opened.view).record;
  return true;
}

void SessionLock::CloseLock() {
  if (m_Object == nullptr) {
    return;
  }
  posix::SharedFile opened;
  opened.folder = static_cast<int>(m_Folder);
  opened.file = static_cast<int>(m_Handle);
  opened.view = m_Object;
  opened.size = sizeof(LockObject);
  posix::CloseSharedFile(opened, m_Name, kLockSuffix);
  m_Handle = kNoHandle;
  m_Folder = kNoHandle;
  m_Object = nullptr;
  m_Record = nullptr;
}

bool SessionLock::Lock() {
  if (FaultInjected(OsConcern::kSessionLock)) {
    return false;
  }
  LockObject& lock = ObjectOf(m_Object);
  WaitDeadline limit(m_Limit);
  do {
    const uint32_t ticket = lock.next.fetch_add(1) & kTicketMask;
    Slot& slot = SlotOf(lock, ticket);
    if (!LockSlot(slot, limit)) {
      return false;  // the ticket shows no waiter: the others' checks pass it over
    }
    slot.ticket.store(ticket);
    switch (WaitForTurn(lock, ticket, limit)) {
      case Turn::Held:
        m_Ticket = ticket;
        t_HeldTurn = HeldTurn{&lock, ticket};
        return true;
      case Turn::TimedOut:
        GiveUp(lock, ticket);
        return false;
      case Turn::PassedOver:
        ::pthread_mutex_unlock(&slot.owner);
        break;
    }
  } while (Clock::now() < limit.End());
  return false;
}

void SessionLock::Unlock() {
  LockObject& lock = ObjectOf(m_Object);
  if (t_HeldTurn.lock == &lock) t_HeldTurn = HeldTurn{};
  const uint32_t following = (m_Ticket + 1) & kTicketMask;
  // Fails only when the others took this hold for dead (its thread ended holding it): the turn is
  // theirs now, and nothing is ours to let go.
  uint32_t state = Claimed(m_Ticket);
  if (lock.state.compare_exchange_strong(state, Unclaimed(following))) {
    HandOver(lock, following);
  }
  // Only now: a checker that finds the slot free while the turn is still claimed takes the
  // holder for dead.
  ::pthread_mutex_unlock(&SlotOf(lock, m_Ticket).owner);
}

}  // namespace halvo::os

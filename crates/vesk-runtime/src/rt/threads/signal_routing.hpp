// Which thread takes a signal sent to the whole process (kill, alarm, a
// timer, a child's end): the kernel gives it to a thread that does not block
// it, the main thread first. A program of one thread takes every such signal
// on the thread that runs its tests; here tests run on threads of their own,
// so while they run, the runtime's own threads (the main thread, threads
// parked for the next tests) block every signal but the runtime's own, and a
// test's thread runs with the mask the program had. The runtime keeps the
// signals of a fault (they go to the faulting thread whatever it blocks),
// the stop signals the run loop answers, and the signal that asks a thread
// where it stands.
//
// The mask tests run with is process-wide, as signal dispositions are; this
// is its interface.
#pragma once

#include <csignal>

namespace vesk::rt {

/// While it lives, the calling thread (and every thread it starts) blocks
/// the signals that are the tests'; the mask it had is the one tests run
/// with. Not nested.
class SignalsToTests {
 public:
  SignalsToTests();
  ~SignalsToTests();
  SignalsToTests(const SignalsToTests&) = delete;
  SignalsToTests& operator=(const SignalsToTests&) = delete;

 private:
  sigset_t before_;
};

/// Gives the calling thread the mask tests run with (see SignalsToTests); a
/// thread started while none is in force keeps the mask it has.
void use_test_signal_mask();

/// Blocks the tests' signals on the calling thread again, after it ran a test.
void block_test_signals();

}  // namespace vesk::rt

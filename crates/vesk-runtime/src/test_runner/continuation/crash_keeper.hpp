// Keeping a run going after its first crash without starting the program
// again for every further one.
#pragma once

#include <memory>

#include "test_runner/continuation/journal.hpp"

namespace vesk::test_runner {

/// In a program started again after a crash, with its table built and
/// checked and nothing run yet: this process becomes the run's keeper. It
/// stays the process its caller waits for, and the rest of the run goes on
/// in children it makes, each a copy of it as it is now. A test's crash ends
/// only that child (the journal, which they share, then holds the crash
/// record), and the keeper makes the next, which carries the run on: a
/// further crash costs a child process, not a program start. The keeper
/// passes on the signals a caller sends to end or interrupt a run, and ends
/// as the last child ended: with its status, or by its signal.
///
/// Returns in each child, with the journal carried on there. In this
/// process it returns only where it cannot keep the run (the journal is not
/// in a file, the program's start-up left threads running that a child would
/// not have, or no child can be made), with the journal to carry the run
/// on here, as a program started again would.
std::unique_ptr<Journal> keep_run_going(std::unique_ptr<Journal> journal);

}  // namespace vesk::test_runner

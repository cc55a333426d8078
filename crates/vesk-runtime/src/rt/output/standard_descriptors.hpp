// Descriptors 1 and 2: the runner's own copies of where they pointed at start,
// and whether a test has since pointed them elsewhere.
//
// Process-wide state by nature: descriptors are the process's. The copies are
// made once, before any test runs, and never change; the redirection marks
// change whenever descriptor 1 or 2 is replaced through dup2, dup3 or freopen.
#pragma once

#include "rt/output/print.hpp"

namespace vesk::rt {

/// Duplicates descriptors 1 and 2 under numbers above 2, close-on-exec, so
/// that what a test does to 1 and 2 cannot take or lose the runner's own
/// output. Only the first call does anything.
void keep_console_descriptors();

/// The runner's copy of standard output or error; 1 or 2 before
/// keep_console_descriptors, or when the copy could not be made.
int console_descriptor(Stream stream);

/// Points descriptors 1 and 2 back at the runner's copies. Async-signal-safe.
void restore_standard_descriptors() noexcept;

/// Takes where descriptors 1 and 2 point now as where the streams are meant
/// to go, and clears the redirection marks.
void expect_standard_descriptors() noexcept;

/// Compares descriptors 1 and 2 with where they are meant to go and marks
/// each that now points elsewhere.
void recheck_standard_descriptors() noexcept;

/// Whether `stream`'s descriptor was pointed elsewhere by the program, for
/// the calling thread: by its own test, or by a thread of no test. A test
/// beside the one that redirected keeps its own capture.
bool standard_descriptor_redirected(Stream stream) noexcept;

}  // namespace vesk::rt

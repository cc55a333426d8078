// Finding tests registered with another copy of the runner in the process.
//
// A shared library of tests that holds the runner's code with its symbols
// hidden (-fvisibility=hidden, -Wl,--exclude-libs) registers its tests with
// its own copy of the registry, which the program's entry never reads: they
// would vanish from a run that then passes. Each copy that registers a test
// notes its registry in an environment variable of the process, which no
// symbol binding can hide, and the entry refuses to run when another copy
// noted one.
#pragma once

#include <optional>
#include <string>

namespace vesk::test_runner {

/// Notes that the registry at `registry` holds tests. Called with the first
/// test each copy registers, during static initialisation.
void note_registering_copy(const void* registry);

/// Why the run cannot go on, when a registry other than `registry` noted
/// tests in this process. Forgets the notes, so no program the run starts
/// inherits them.
std::optional<std::string> check_other_registering_copies(const void* registry);

}  // namespace vesk::test_runner

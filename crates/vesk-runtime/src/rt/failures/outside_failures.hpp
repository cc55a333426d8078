// The failures that belonged to no test (a thread no test started, while
// several run; the main thread while the shared resources go at the run's
// end), kept with their reports so the run's documents can say why it failed.
//
// Process-wide by nature: any thread may fail outside a test, the main thread
// reads the list at the run's end.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vesk::rt {

struct OutsideFailure {
  std::string message;  ///< what failed, context lines included
  std::string report;   ///< the whole report as standard error got it
};

/// Keeps a failure that belonged to no test, and fails the run for it. Past
/// `kept_outside_failures` only the number of further ones is kept.
void keep_outside_failure(std::string message, std::string report);

inline constexpr std::size_t kept_outside_failures = 64;

/// The failures kept so far, in the order they were kept.
std::vector<OutsideFailure> outside_failures();
/// How many were left out past the first `kept_outside_failures`.
std::size_t outside_failures_left_out();
/// How many have been kept, left out ones included; cheap to ask.
std::size_t outside_failure_count();

/// While it lives, a failure of the calling thread belongs to no test: a
/// failed check writes its report to standard error, is kept, and goes on.
/// The runner holds one while the shared resources are destroyed.
class OutsideTestsScope {
 public:
  OutsideTestsScope();
  ~OutsideTestsScope();
  OutsideTestsScope(const OutsideTestsScope&) = delete;
  OutsideTestsScope& operator=(const OutsideTestsScope&) = delete;
};

/// Whether the calling thread is within an OutsideTestsScope.
bool failing_outside_tests();

}  // namespace vesk::rt

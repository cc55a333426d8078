// Running a fixture test's body and its tear-down, whichever of them fails.
#include <cxxabi.h>

#include <exception>
#include <vesk/fixture.hpp>

namespace vesk::detail {

bool set_up_stops_test() {
  return current_test_failed_fatally() || current_test_skipped();
}

void run_then_tear_down(void* test, void (*body)(void*), void (*tear_down)(void*)) {
  std::exception_ptr failure;
  try {
    body(test);
  } catch (abi::__forced_unwind&) {
    // The thread is being cancelled: nothing may stop that.
    throw;
  } catch (...) {
    failure = std::current_exception();
  }
  // Outside any handler: a failure in the tear-down unwinds like any other.
  try {
    tear_down(test);
  } catch (abi::__forced_unwind&) {
    throw;
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace vesk::detail

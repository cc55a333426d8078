// Making a resource the tests share, and failing every test that asks for one
// whose making failed.
#include <cxxabi.h>

#include <exception>
#include <string>
#include <vesk/shared.hpp>

#include "rt/panic.hpp"
#include "rt/shared_resources.hpp"

namespace vesk::detail {

// The failure as its report showed it, so it can be shown again.
struct SharedFailure {
  rt::PanicPayload payload;
  std::string file;
  unsigned line;
  unsigned column;
};

namespace {

SharedFailure* failure_of(rt::PanicUnwind& unwind) {
  return new SharedFailure{std::move(unwind.payload), std::move(unwind.file), unwind.line,
                           unwind.column};
}

}  // namespace

const SharedFailure* make_shared_resource(void* storage, void (*make)(void*),
                                          void (*destroy)(void*), const Where& where) {
  std::string escaped;
  try {
    make(storage);
    rt::keep_shared_resource(destroy, storage);
    return nullptr;
  } catch (rt::PanicUnwind& unwind) {
    return failure_of(unwind);
  } catch (abi::__forced_unwind&) {
    throw;
  } catch (...) {
    escaped = rt::describe_escaped_exception(std::current_exception());
  }
  // An exception is reported where the test asked for the resource.
  try {
    rt::panic_at(escaped, where.file, where.line, where.column);
  } catch (rt::PanicUnwind& unwind) {
    return failure_of(unwind);
  }
}

void fail_with_shared_failure(const SharedFailure& failure, bool met_here) {
  // Its report is written already: the test goes on unwinding.
  if (met_here) throw rt::PanicUnwind{failure.payload, failure.file, failure.line, failure.column};
  std::string message;
  if (failure.payload.message) {
    message = *failure.payload.message;
  } else {
    message = "a failure value of type `" + failure.payload.type_name + "`";
  }
  rt::panic_at(message, failure.file, failure.line, failure.column);
}

}  // namespace vesk::detail

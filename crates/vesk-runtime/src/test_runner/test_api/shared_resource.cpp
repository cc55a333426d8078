// Making a resource the tests share, and failing (or skipping) every test
// that asks for one whose making failed (or skipped).
#include <cxxabi.h>

#include <exception>
#include <optional>
#include <string>
#include <vesk/shared.hpp>

#include "rt/failures/exception_text.hpp"
#include "rt/failures/panic.hpp"
#include "rt/failures/test_record.hpp"
#include "rt/shared_resources.hpp"
#include "rt/threads/happens_before.hpp"

namespace vesk::detail {

// How making the resource ended, as the test that met it saw it, so every
// later one sees the same.
struct SharedFailure {
  std::optional<std::string> skip_reason;  ///< the constructor skipped the test
  rt::PanicPayload payload;                ///< else the failure, its report's message
  std::string file;
  unsigned line = 0;
  unsigned column = 0;
};

namespace {

SharedFailure* failure_of(rt::PanicUnwind& unwind) {
  auto* failure = new SharedFailure;
  failure->payload = std::move(unwind.payload);
  failure->file = std::move(unwind.file);
  failure->line = unwind.line;
  failure->column = unwind.column;
  return failure;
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
  } catch (const rt::SkipUnwind&) {
    auto* skipped = new SharedFailure;
    skipped->skip_reason = rt::thread_test_record()->skip_reason().value_or("");
    skipped->file = where.file;
    skipped->line = where.line;
    skipped->column = where.column;
    return skipped;
  } catch (abi::__forced_unwind&) {
    // The thread is ending: the unwind must go on.
    throw;
  } catch (...) {
    const rt::ExceptionText exception = rt::current_exception_text();
    escaped = "uncaught exception of type `" + exception.type + "`";
    if (exception.what) escaped.append(": ").append(*exception.what);
  }
  // An exception is reported where the test asked for the resource.
  try {
    rt::fail_assertion_at(escaped, rt::FailurePlace{where.file, where.line, where.column});
  } catch (rt::PanicUnwind& unwind) {
    return failure_of(unwind);
  }
}

void shared_slot_made(const void* slot) {
  rt::hand_over_at(const_cast<void*>(slot));
}

void shared_slot_reached(const void* slot) {
  rt::take_over_at(const_cast<void*>(slot));
}

void fail_with_shared_failure(const SharedFailure& failure, bool met_here) {
  if (failure.skip_reason) {
    if (met_here) throw rt::SkipUnwind{};
    rt::skip_current_test(*failure.skip_reason, failure.file, failure.line, failure.column);
  }
  // Its report is written already: the test goes on unwinding.
  if (met_here) throw rt::PanicUnwind{failure.payload, failure.file, failure.line, failure.column};
  std::string message;
  if (failure.payload.message) {
    message = *failure.payload.message;
  } else {
    message = "a failure value of type `" + failure.payload.type_name + "`";
  }
  rt::fail_again_at(message, rt::FailurePlace{failure.file, failure.line, failure.column});
}

}  // namespace vesk::detail

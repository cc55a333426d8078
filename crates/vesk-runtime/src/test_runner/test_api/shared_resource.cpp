// Making a resource the tests share, and failing (or skipping) every test
// that asks for one whose making failed (or skipped).
#include <cxxabi.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <new>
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

// Calls `make(storage)`. When it succeeds, `destroy(storage)` is kept for the
// end of the run and null returned; when it fails (a failure report, or an
// exception, which is reported at `where`), the failure is returned.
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

// Where a resource is in its making.
struct SharedEntry {
  enum class State { unmade, making, made } state = State::unmade;
  SharedResource resource{nullptr, nullptr};
};

// The resources by type name, process-wide: one list for every module of the
// program, whatever the visibility of its symbols. Never destroyed, as the
// resources outlive every test.
struct SharedEntries {
  std::mutex mutex;
  std::condition_variable made;
  std::map<std::string, SharedEntry, std::less<>> by_type;
  std::deque<SharedEntry> unnamed;
};

SharedEntries& shared_entries() {
  static auto* entries = new SharedEntries;
  return *entries;
}

// Types whose name may be another type's too, each of its own translation
// unit: those of an unnamed namespace, lambdas and unnamed classes.
bool names_one_type(const char* type) {
  for (const char* word : {"anonymous", "lambda", "unnamed"}) {
    if (std::strstr(type, word) != nullptr) return false;
  }
  return true;
}

}  // namespace

void shared_known_made(const void* known) {
  rt::hand_over_at(const_cast<void*>(known));
}

void shared_known_reached(const void* known) {
  rt::take_over_at(const_cast<void*>(known));
}

const SharedResource& shared_resource(const char* type, std::size_t size, std::size_t align,
                                      void (*make)(void*), void (*destroy)(void*),
                                      const Where& where, bool& made_here) {
  SharedEntries& entries = shared_entries();
  std::unique_lock lock(entries.mutex);
  SharedEntry& entry =
      names_one_type(type) ? entries.by_type[type] : entries.unnamed.emplace_back();
  entries.made.wait(lock, [&] { return entry.state != SharedEntry::State::making; });
  if (entry.state == SharedEntry::State::made) return entry.resource;
  entry.state = SharedEntry::State::making;
  lock.unlock();
  // Made without the lock: a constructor may ask for other resources.
  void* storage = ::operator new (size, std::align_val_t{align});
  const SharedFailure* failure = nullptr;
  try {
    failure = make_shared_resource(storage, make, destroy, where);
  } catch (...) {
    // The thread is ending: another one may make it.
    ::operator delete (storage, std::align_val_t{align});
    lock.lock();
    entry.state = SharedEntry::State::unmade;
    entries.made.notify_all();
    throw;
  }
  if (failure != nullptr) {
    ::operator delete (storage, std::align_val_t{align});
    storage = nullptr;
  }
  lock.lock();
  entry.resource = SharedResource{storage, failure};
  entry.state = SharedEntry::State::made;
  made_here = true;
  entries.made.notify_all();
  return entry.resource;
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

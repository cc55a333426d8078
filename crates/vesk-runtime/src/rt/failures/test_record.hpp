// The record of the test that runs on a thread: whether an assertion or check
// has failed in it (with the first failure's message) and whether it asked to
// be skipped. The runner installs a record on the test's thread; threads
// started through the runtime share their parent's record, so a failure on
// any of them fails the test, even when the unwinding that follows is caught.
// Once the test has ended its record takes no more failures: a thread that
// outlives the test is then a thread outside any test.
//
// Like output capture, this is per-thread state by nature: each thread holds
// a handle to at most one record.
#pragma once

#include <pthread.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::rt {

class TestRecord {
 public:
  /// Marks the test failed; the first failure's message is kept. Answers
  /// false, marking nothing, once the test has ended.
  bool mark_failed(std::string_view message);
  /// Ends the test: from now on the record takes no failure.
  void end();
  bool running() const;
  bool failed() const;
  /// The message of the first failure, if any.
  std::optional<std::string> first_failure() const;
  /// Marks the failure as one that ended (or, for a framework whose fatal
  /// assertions only return, would have ended) the function it was in.
  void mark_fatal();
  bool failed_fatally() const;

  /// Asks for the test to end as ignored with `reason`; the first request is kept.
  void request_skip(std::string_view reason);
  std::optional<std::string> skip_reason() const;

  /// Notes that the system refused a thread of the test's for want of room
  /// that tests running beside it held: run alone, it might have passed.
  void note_refused_beside_others();
  bool refused_beside_others() const;

  /// The threads the test started that still run: they are shown with the
  /// test's own when it does not finish in time.
  void add_thread(pthread_t thread);
  void remove_thread(pthread_t thread);
  std::vector<pthread_t> threads() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> first_failure_;
  bool fatal_ = false;
  std::optional<std::string> skip_reason_;
  std::vector<pthread_t> threads_;
  bool ended_ = false;
  bool refused_beside_others_ = false;
};

using TestRecordHandle = std::shared_ptr<TestRecord>;

/// Installs `record` (or none) for the calling thread and returns the previous one.
TestRecordHandle set_thread_test_record(TestRecordHandle record);

/// The calling thread's record, or null on a thread that runs no test.
const TestRecordHandle& thread_test_record();

/// Thrown by a skip to leave the test body. Not derived from std::exception,
/// so a test's own `catch (std::exception&)` lets it pass; a catching frame
/// of the runtime takes it as an ending without failure.
struct SkipUnwind {};

/// Records a skip with `reason` for the calling thread's test and leaves the
/// body. On a thread that runs no test it is a failure instead.
[[noreturn]] void skip_current_test(std::string_view reason, std::string_view file, unsigned line,
                                    unsigned column);

}  // namespace vesk::rt

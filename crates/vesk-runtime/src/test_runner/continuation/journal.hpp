// The run journal: every event the run reports, kept in the process's own
// memory. When a test crashes, the crash handler copies it into an anonymous
// memory file that outlives the process image, and the program, started
// again on that file, carries the run on from it. The continued program keeps
// its journal in that file, so a further crash copies nothing.
//
// Only the main thread appends, with plain copies and no system call per
// event; the crash handler writes only the crash record and the crashed
// test's output, each in an area of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rt/crash/crash_continuation.hpp"
#include "test_runner/continuation/journal_layout.hpp"
#include "test_runner/model/outcome.hpp"

namespace vesk::test_runner {

enum class JournalEventKind : std::uint32_t {
  started = 1,
  long_running = 2,
  finished = 3,
  outside_failure = 4,  ///< a failure that belonged to no test
  failed_run = 5,       ///< a failed run of a test that runs again, not reported
};

/// One journalled event, as read back.
struct JournalEvent {
  JournalEventKind kind;
  std::size_t position;                 ///< the test's place in the run order
  std::int64_t at_ns = 0;               ///< started: the monotonic clock when it started
  const unsigned char* body = nullptr;  ///< finished: the encoded result
  std::size_t body_size = 0;
};

/// What the run fixed at its start, which a continued run must reuse.
struct JournalRunStart {
  std::int64_t started_ns = 0;  ///< monotonic clock, just before selection
  std::optional<std::uint64_t> shuffle_seed;
  std::uint64_t selected = 0;
};

class Journal {
 public:
  /// A new, empty journal; null when the system refuses one.
  static std::unique_ptr<Journal> create();
  /// The journal an earlier image of this process saved in the file at
  /// descriptor `fd`, which it takes over (the journal goes on in the file,
  /// or in memory when the file cannot be mapped); null (and the descriptor
  /// left alone) unless it is one, written by this same process.
  static std::unique_ptr<Journal> attach(int fd);
  /// The same, for the journal of the process `owner`.
  static std::unique_ptr<Journal> attach(int fd, int owner);

  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  /// The journal as the crash handler hands it on: a new memory file, or a
  /// new descriptor of the file it lives in; the descriptor, or -1.
  int save() const;
  /// Where the journal lies, for the crash handler.
  rt::JournalMemory memory() const;
  /// The memory file the journal lives in, or -1 when it is in memory alone.
  int file() const { return file_; }
  /// Whether this process carries the run on for a keeper, its parent,
  /// whose journal this is.
  bool kept() const { return kept_; }
  /// In a child of the keeper `keeper`, on the keeper's journal as the child
  /// inherited it (the same shared mapping of the same file, so nothing more
  /// of the address space is taken): goes on from where the last child left
  /// the journal, for the keeper (see keep_run_going).
  void carry_on_for(int keeper);

  void begin_run(const JournalRunStart& start);
  JournalRunStart run_start() const;

  /// Each of these first checks the crash record: once a crashed test's
  /// thread took it, the program is being started again, and the calling
  /// (main) thread waits for that instead of reporting what the next image
  /// would report again.
  /// Brackets a step of the main thread that journals an event and writes
  /// it to the console (see rt::CrashContinuation::reporting). A step that
  /// would begin after a crash took the record does not begin: the thread
  /// waits for the restart.
  void begin_step();
  void end_step();
  /// Brackets a write to the console within a step: a crash meanwhile waits
  /// for it as long as it takes.
  void begin_console_write();
  void end_console_write();

  void started(std::size_t position, std::int64_t at_ns);
  void long_running(std::size_t position);
  void finished(std::size_t position, const CompletedTest& result);
  /// A failed run of a test that runs again: its result will show it.
  void failed_run(std::size_t position, const CompletedTest& result);
  /// Journals the failures outside any test this process kept since the
  /// last call (or since the replay that kept the journalled ones again).
  void outside_failures();
  /// The failures outside any test kept so far are journalled already: the
  /// replay kept them again.
  void outside_failures_replayed();
  /// An event did not fit: the journal stops, and crashes end the process.
  bool full() const { return full_; }

  /// Hands every event to `visit` in the order it was journalled, until
  /// `visit` answers false.
  void for_each_event(const std::function<bool(const JournalEvent&)>& visit) const;
  /// Every event in the order it was journalled.
  std::vector<JournalEvent> events() const;
  /// A finished or failed-run event's result, for the test `entry` at its
  /// position; nullopt when the event names another test.
  static std::optional<CompletedTest> decode_result(const JournalEvent& event,
                                                    const TestEntry& entry);
  /// Whether a finished event says the test `entry` passed with no output,
  /// no message and no reason: then nothing but a count is left to report.
  static bool passed_quietly(const JournalEvent& event, const TestEntry& entry);
  /// An outside-failure event's message and report; nullopt when it is not
  /// one or its sizes run past it.
  static std::optional<std::pair<std::string, std::string>> decode_outside_failure(
      const JournalEvent& event);

  /// Where the crash handler writes.
  rt::CrashRecord& crash_record();
  const rt::CrashRecord& crash_record() const;
  const std::atomic<std::uint64_t>& published_length() const;
  const std::atomic<std::uint32_t>& reporting() const;
  const unsigned char* crash_output() const;
  std::size_t crash_output_capacity() const;
  /// Empties the crash record once its crash is reported, so the next crash
  /// can take it.
  void clear_crash_record();

 private:
  using Header = journal_layout::Header;
  /// A journal in memory, whose events grow in buffers of its own.
  Journal();
  /// A journal in the memory file `file`, mapped whole at `base`.
  Journal(unsigned char* base, std::size_t size, int file);
  /// Reads the saved journal at `fd` into a new journal in memory.
  static std::unique_ptr<Journal> copy_from(int fd, std::size_t length, std::size_t output_size);
  Header& header() const;
  /// A finished event's body read back, with the failed runs of a test that
  /// ran more than once, each a body of its own.
  static std::optional<CompletedTest> decode_finished_body(const unsigned char* body,
                                                           std::size_t body_size,
                                                           const TestEntry& entry);
  /// Goes on after the events in the header, less what the main thread
  /// journalled after a crash took the record.
  void resume(int owner);
  /// Room for `size` more bytes of events, or null (and the journal full).
  unsigned char* reserve(std::size_t size);
  /// In memory: moves the events into a buffer with room for `size` more.
  bool grow(std::size_t size);
  void wait_while_restarting() const;
  void append_result(JournalEventKind kind, std::size_t position, const CompletedTest& result);
  void publish(std::size_t size);

  Header* header_;
  std::unique_ptr<Header> own_header_;  ///< in memory: the header itself
  unsigned char* base_ = nullptr;       ///< in a file: the whole block, mapped at once
  std::size_t size_ = 0;
  int file_;  ///< the memory file the block maps, or -1 for a journal in memory
  std::atomic<unsigned char*> events_{nullptr};
  std::size_t capacity_ = 0;  ///< bytes of events that fit where they are
  /// In memory: every buffer the events have had, the current one last.
  /// Earlier ones stay until the journal goes, since a crash handler may
  /// still copy from one.
  std::vector<std::unique_ptr<unsigned char[]>> buffers_;
  /// Read back from a file that could not be mapped: the crashed test's output.
  std::unique_ptr<unsigned char[]> output_;
  std::size_t length_ = 0;  ///< bytes of events written, as published
  std::size_t populated_;   ///< in a file: bytes of events whose pages are ready
  bool full_ = false;
  bool kept_ = false;
  /// The failures outside any test of this process that are journalled.
  std::size_t outside_failures_journalled_ = 0;
  std::size_t outside_failure_count_ = 0;  ///< as last seen
};

}  // namespace vesk::test_runner

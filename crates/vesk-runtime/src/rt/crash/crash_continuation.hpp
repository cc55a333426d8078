// Going on after a crash: when a test's thread gets a fatal signal, the crash
// handler can note what it knows about the test in the run's journal, copy
// the journal into a file that outlives the process image and start the
// program afresh, which then carries the run on.
//
// The runtime keeps one armed continuation per process, behind this small
// interface; only the crash handler reads it.
#pragma once

#include <signal.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vesk::rt {

class CaptureBuffer;

/// What the crash handler leaves for the next process image. Plain data at
/// the head of the journal, which the handler copies into a file that
/// survives execve; it fills it in with no system call but the clock.
struct CrashRecord {
  /// 0 while free; 1 once a crashing thread took it. Only the thread that
  /// took it goes on to start the program again.
  std::atomic<std::uint32_t> claimed;
  std::int32_t signal;
  std::uint64_t test;          ///< the token of the test whose thread crashed
  std::int64_t crashed_at_ns;  ///< CLOCK_MONOTONIC, which outlives execve
  std::uint64_t output_size;   ///< bytes of the test's output saved so far
  /// The published length of the run's journal when the record was taken:
  /// what the main thread journals after that is not replayed.
  std::uint64_t journal_length;
};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

/// Where a run's journal lies, and how the file the handler hands on is
/// laid out: the header first, then the area for the crashed test's output,
/// then the events.
struct JournalMemory {
  /// The header, which never moves; `header_size` bytes of it are saved.
  unsigned char* header = nullptr;
  std::size_t header_size = 0;
  std::size_t output_at = 0;  ///< offset of the output area in the file
  std::size_t output_capacity = 0;
  std::size_t events_at = 0;  ///< offset of the first event in the file
  /// Where the events are now. A journal in the process's memory moves them
  /// as it grows, and keeps every earlier place readable: read after the
  /// length, this holds at least that many bytes.
  const std::atomic<unsigned char*>* events = nullptr;
  /// The header words other threads may still change while the journal is
  /// saved (the published length, the crash record's claim, the main
  /// thread's reporting mark), and the owner's process id, which the
  /// handler saves as its own.
  const std::atomic<std::uint64_t>* length = nullptr;
  const std::atomic<std::uint32_t>* claimed = nullptr;
  const std::atomic<std::uint32_t>* reporting = nullptr;
  const std::int32_t* owner = nullptr;
  /// The memory file the journal is a shared mapping of, close-on-exec, or
  /// -1; then `output` is the output area in that mapping. A journal taken
  /// up after a crash lives in the file it came in, so the next crash hands
  /// the same file on and copies nothing.
  int file = -1;
  unsigned char* output = nullptr;
};

/// Saves what the next image needs of a journal in a new anonymous memory
/// file, each part at its offset: the header, with its length word saved as
/// `events_size` and this process as its owner; the output of `capture`
/// (none when null), its size first put in `output_size`, which lies in the
/// header; and `events_size` bytes of events. Answers the file's descriptor,
/// which execve keeps open, or -1. Async-signal-safe: only memfd_create,
/// ftruncate, mmap, munmap, getpid, fcntl and close, and the capture's own
/// copy.
int save_journal(const JournalMemory& journal, CaptureBuffer* capture, std::uint64_t& output_size,
                 std::size_t events_size);

/// The crash record's signal for a test that was ended because it passed its
/// time limit, rather than by a signal of its own.
inline constexpr int time_limit_passed = 0;

/// The crash record's test when a thread that no test started crashed while
/// several tests ran: none of them is blamed, and they run again one at a
/// time, so a crash that recurs does so beside one test only.
inline constexpr std::uint64_t no_test_crashed = UINT64_MAX;

/// Room for a descriptor's number in decimal, and its terminating zero.
inline constexpr std::size_t fd_text_room = 12;

/// The status with which a process that a keeper waits for ends after a
/// test's crash, once the crash record is written: the keeper then starts
/// the next part of the run.
inline constexpr int keeper_restart_status = 117;

/// What the main thread is doing, in the word CrashContinuation::reporting
/// points at.
enum ReportingStep : std::uint32_t {
  no_step = 0,
  /// Journalling an event and formatting it: a step that has not ended after
  /// about two seconds (it may wait on a lock the crashed thread held) is
  /// not waited for any longer.
  step_under_way = 1,
  /// Writing to the console within a step: waited for as long as the run
  /// itself would wait for a console that does not take the bytes.
  console_write_under_way = 2,
};

/// Everything the handler needs, made before the first test runs: it may
/// allocate nothing and read no environment.
struct CrashContinuation {
  const char* program = nullptr;  ///< what to execute, e.g. "/proc/self/exe"
  char* const* argv = nullptr;    ///< the process's arguments, null-terminated
  char* const* envp = nullptr;    ///< its environment, null-terminated
  /// In one of `envp`'s strings, `fd_text_room` bytes where the handler puts
  /// the number of the journal file's descriptor.
  char* fd_text = nullptr;
  CrashRecord* record = nullptr;
  const std::atomic<std::uint64_t>* journal_length = nullptr;
  /// Nonzero while the main thread reports an event: journals it and writes
  /// it to the console (see ReportingStep). The handler lets that step end
  /// before the next image starts, so the console shows exactly what the
  /// journal holds.
  const std::atomic<std::uint32_t>* reporting = nullptr;
  JournalMemory journal;
  /// The directory the program starts again in, whatever directory a test
  /// went to: the one the run started in (null: where the process is).
  const char* directory = nullptr;
  sigset_t signal_mask{};  ///< the mask the program starts with again
  /// A keeper process shares the journal and carries the run on: the
  /// handler ends this process with keeper_restart_status instead of
  /// executing the program.
  bool keeper_carries_on = false;
};

/// Arms the continuation; `continuation` must outlive
/// `disarm_crash_continuation`.
void arm_crash_continuation(const CrashContinuation* continuation);

/// Crashes end the process again, as they did before arming.
void disarm_crash_continuation();

/// Whether a continuation is armed.
bool crash_continuation_armed();

/// The run has ended with tests still running (fail-fast, or an error):
/// from now on a crash of one of them stops only its own thread, which the
/// end of the process takes down, instead of ending the process before the
/// run's report is complete. Call it before disarming.
void abandon_running_tests();

/// Whether the run ended with tests still running (abandon_running_tests).
bool running_tests_abandoned();

/// Whether a crash of the calling thread now would carry the run on: a
/// continuation is armed and the thread belongs to a running test.
bool crash_would_continue();

/// Called by the crash handler on a crashed thread that belongs to a test,
/// before it writes anything: answers whether a continuation is armed, and
/// then this thread is the one to carry the run on. When another thread
/// took it first, this one writes nothing and waits for that thread's
/// execve, which ends it (should that execve fail, the process dies by the
/// other thread's signal): a test that crashed beside the first one runs
/// again, and its crash is reported then.
bool claim_crash_continuation();

/// After a successful claim: saves what the crash record needs about the
/// test `test`, whose output goes to `capture` (null when not captured),
/// copies the journal into a file (unless it lives in one already) and
/// executes the program again, naming the file; or, where a keeper carries
/// the run on, ends the process for it. Returns only when the file or
/// execve failed.
void continue_after_crash(int signal, std::uint64_t test, CaptureBuffer* capture);

}  // namespace vesk::rt

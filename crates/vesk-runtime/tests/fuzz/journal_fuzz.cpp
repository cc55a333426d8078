// libFuzzer target for the journal a continued run reads back.
//
// Input layout: the first bytes are the journal's header, the rest its events.
// The target writes them into a memory file as the crash handler lays one
// out, with this process's mark on the header so it is taken up, the run's
// three tests selected and every event given published.
// Then the run is carried on as far as the journal goes: replayed through the
// junit format and the crashed test's result made. A journal refused is an
// accepted outcome; anything that escapes, or a result that breaks the
// invariants below, is a finding.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "test_runner/report/formats/format_factory.hpp"
#include "test_runner/report/output.hpp"
#include "test_runner/run/journal.hpp"
#include "test_runner/run/journal_replay.hpp"

namespace {

using namespace vesk::test_runner;
namespace layout = journal_layout;

class Discard final : public Sink {
 public:
  int write(std::string_view /*bytes*/) override { return 0; }
};

void check(bool holds) {
  if (!holds) __builtin_trap();
}

bool write_at(int fd, const void* bytes, std::size_t size, std::size_t offset) {
  return ::pwrite(fd, bytes, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

// The memory file the input describes, or -1.
int journal_file(const std::uint8_t* data, std::size_t size) {
  const int fd = ::memfd_create("journal", MFD_CLOEXEC);
  if (fd < 0) return -1;
  unsigned char header[sizeof(layout::Header)] = {};
  const std::size_t header_bytes = std::min(size, sizeof header);
  if (header_bytes > 0) std::memcpy(header, data, header_bytes);
  const std::uint8_t* events = data + header_bytes;
  const std::size_t events_size = size - header_bytes;

  const std::uint64_t magic = layout::magic;
  const std::uint32_t version = layout::version;
  const std::int32_t pid = static_cast<std::int32_t>(::getpid());
  const std::uint64_t selected = 3;
  const std::uint64_t length = events_size;
  std::memcpy(header + offsetof(layout::Header, magic), &magic, sizeof magic);
  std::memcpy(header + offsetof(layout::Header, version), &version, sizeof version);
  std::memcpy(header + offsetof(layout::Header, pid), &pid, sizeof pid);
  std::memcpy(header + offsetof(layout::Header, length), &length, sizeof length);
  std::memcpy(header + offsetof(layout::Header, selected), &selected, sizeof selected);

  if (::ftruncate(fd, static_cast<off_t>(layout::events_offset + events_size)) != 0 ||
      !write_at(fd, header, sizeof header, 0) ||
      (events_size > 0 && !write_at(fd, events, events_size, layout::events_offset))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = journal_file(data, size);
  if (fd < 0) return 0;
  const std::unique_ptr<Journal> journal = Journal::attach(fd);
  if (!journal) {
    ::close(fd);
    return 0;
  }
  std::vector<TestEntry> tests(3);
  tests[0].name = "a";
  tests[1].name = "b::c";
  tests[2].name = "d";

  Discard discard;
  OutputWriter out(discard);
  FormatContext context;
  context.out = &out;
  const std::unique_ptr<Formatter> junit = make_run_formatter(FormatKind::junit, context);
  RunState state;
  state.total = tests.size();
  const std::optional<Replayed> replayed =
      replay_journal(*journal, tests, RunLoopSinks{junit.get(), &out, nullptr}, state);
  if (!replayed) return 0;
  check(replayed->progress.size() == tests.size());
  if (journal->crash_record().test != vesk::rt::no_test_crashed) {
    ExecutionSettings settings;
    settings.measure_time = true;
    const std::optional<CompletedTest> crashed =
        crashed_test_result(*journal, tests, *replayed, settings);
    if (crashed) {
      check(!crashed->measured_time || crashed->measured_time->count() >= 0);
      check(crashed->captured_output.size() <= journal->crash_output_capacity());
    }
  }
  (void)junit->run_end(state);
  return 0;
}

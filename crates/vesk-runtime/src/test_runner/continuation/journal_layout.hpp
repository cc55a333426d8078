// How the journal lies in its file: a header page (run start, published
// length, crash record), the crashed test's output, then the events, each a
// fixed head and its bytes, 8-byte aligned. The same program writes and reads
// it, so it is laid out in the program's own byte order.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "rt/crash/crash_continuation.hpp"

namespace vesk::test_runner::journal_layout {

inline constexpr std::uint64_t magic = 0x6c6e726a6b736576;  // "veskjrnl"
inline constexpr std::uint32_t version = 1;

inline constexpr std::size_t header_size = 4096;
inline constexpr std::size_t crash_output_size = std::size_t{16} << 20;
inline constexpr std::size_t events_offset = header_size + crash_output_size;

struct Header {
  std::uint64_t magic;
  std::uint32_t version;
  std::int32_t pid;
  std::atomic<std::uint64_t> length;
  std::int64_t started_ns;
  std::uint64_t selected;
  std::uint64_t shuffle_seed;
  std::uint32_t has_shuffle_seed;
  std::atomic<std::uint32_t> reporting;
  rt::CrashRecord crash;
};
static_assert(sizeof(Header) <= header_size);

struct EventHead {
  std::uint32_t kind;
  std::uint32_t reserved;
  std::uint64_t position;
  std::uint64_t size;  ///< of the whole event, head included, aligned
};

struct StartedBody {
  std::int64_t at_ns;
};

/// A finished event's body: these, then the name, message, failure message,
/// skip reason and output, each of the size given here.
struct FinishedFixed {
  std::int64_t exec_time_ns;
  std::int64_t measured_time_ns;
  std::uint64_t output_size;
  std::uint32_t name_size;
  std::uint32_t message_size;
  std::uint32_t failure_message_size;
  std::uint32_t skip_reason_size;
  std::uint8_t outcome;
  std::uint8_t has_exec_time;
  std::uint8_t has_measured_time;
  std::uint8_t has_failure_message;
  std::uint8_t has_skip_reason;
};

/// An outside-failure event's body: these, then the message and the report.
struct OutsideFailureFixed {
  std::uint64_t message_size;
  std::uint64_t report_size;
};

}  // namespace vesk::test_runner::journal_layout

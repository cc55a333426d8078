// Runs a callable that may fail, keeping its failure report out of the test log.
#pragma once

#include <optional>
#include <string>

#include "rt/failures/panic.hpp"
#include "rt/failures/test_record.hpp"
#include "rt/output/capture.hpp"

namespace vesk::testing {

struct CapturedFailure {
  std::optional<rt::PanicPayload> failure;
  std::string report;  ///< everything the callable printed, the report included
};

template <typename Body>
CapturedFailure capture_failure(Body&& body) {
  auto buffer = std::make_shared<rt::CaptureBuffer>();
  rt::CaptureHandle previous = rt::set_thread_capture(buffer);
  CapturedFailure captured;
  captured.failure = rt::catch_unwind(body);
  rt::set_thread_capture(std::move(previous));
  captured.report = buffer->take();
  return captured;
}

/// What a callable run as a test's body left: the failure that stopped it,
/// what its record kept, and its printed output.
struct TestRun {
  std::optional<rt::PanicPayload> stopped_by;
  std::optional<std::string> first_failure;
  std::optional<std::string> skip_reason;
  std::string report;
};

/// Runs `body` as the runner runs a test body: with a test record and a
/// capture buffer installed on this thread.
template <typename Body>
TestRun run_as_test(Body&& body) {
  auto record = std::make_shared<rt::TestRecord>();
  rt::TestRecordHandle previous = rt::set_thread_test_record(record);
  CapturedFailure captured = capture_failure(body);
  rt::set_thread_test_record(std::move(previous));
  return {std::move(captured.failure), record->first_failure(), record->skip_reason(),
          std::move(captured.report)};
}

}  // namespace vesk::testing

// Runs a callable that may fail, keeping its failure report out of the test log.
#pragma once

#include <optional>
#include <string>

#include "rt/capture.hpp"
#include "rt/panic.hpp"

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

}  // namespace vesk::testing

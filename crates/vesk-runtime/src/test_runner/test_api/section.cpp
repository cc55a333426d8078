// A section statement of a test's body, reached by one run of it.
#include <exception>
#include <vesk/section.hpp>

#include "rt/section_tracker.hpp"

namespace vesk::detail {

Section::Section(const Where& where, std::string_view name)
    : tracker_(rt::thread_section_tracker()), entered_(nullptr), unwinding_at_start_(0) {
  if (tracker_ == nullptr) {
    // Not on a test's own thread: nothing runs the body again, so the
    // section runs now.
    entered_ = this;
    return;
  }
  entered_ = static_cast<rt::SectionTracker*>(tracker_)->enter(
      name, rt::FailurePlace{where.file, where.line, where.column, where.at_call_end});
  if (entered_ != nullptr) unwinding_at_start_ = std::uncaught_exceptions();
}

void Section::leave() {
  if (tracker_ == nullptr) return;
  const bool unwinding = std::uncaught_exceptions() > unwinding_at_start_;
  static_cast<rt::SectionTracker*>(tracker_)->leave(
      static_cast<rt::SectionTracker::Node*>(entered_), unwinding);
}

}  // namespace vesk::detail

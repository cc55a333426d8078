// Sections: VESK_SECTION splits a test's body into parts that each get a run
// of their own, after the code that comes before them. Part of <vesk/test.hpp>.
//
//   VESK_TEST(stack, pushes_and_pops) {
//     Stack stack;                      // runs again for every section
//     stack.push(1);
//     VESK_SECTION("push") { stack.push(2); VESK_ASSERT_EQ(stack.size(), 2); }
//     VESK_SECTION("pop") { stack.pop(); VESK_ASSERT(stack.empty()); }
//   }
#pragma once

#include <exception>
#include <string_view>

#include <vesk/test.hpp>

namespace vesk::detail {

/// One section statement as a run reaches it: whether the run enters it, and
/// its end, normal or through a failure.
class Section {
 public:
  Section(const Where& where, std::string_view name);
  ~Section() {
    if (entered_ != nullptr) leave();
  }
  Section(const Section&) = delete;
  Section& operator=(const Section&) = delete;

  explicit operator bool() const { return entered_ != nullptr; }

 private:
  void leave();

  void* tracker_;  ///< the test's, on its own thread
  void* entered_;  ///< the section entered, or null when this run passes it by
  int unwinding_at_start_;
};

}  // namespace vesk::detail

/// A section of the test's body named by the text (a literal, or a string
/// made at run time, as in a loop). The body runs once per innermost
/// section: each run enters exactly one section that no run entered before
/// and passes the others by, running the code outside them again, so the
/// set-up written before the sections serves every one. Sections nest. A
/// failure reports the path of the sections it happened in; a fatal one ends
/// only that run, and the other sections still get theirs; the test fails if
/// any run failed. Two sections of one name side by side fail the test (the
/// second could never run). Outside a test's own thread the block simply runs.
#define VESK_SECTION(...)                                                                         \
  if (const ::vesk::detail::Section VESK_DETAIL_CAT(vesk_section_, __COUNTER__){VESK_DETAIL_HERE, \
                                                                                __VA_ARGS__})

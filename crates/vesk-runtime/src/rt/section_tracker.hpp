// Sections of a test: which of them each run of the test's body enters.
//
// The body runs once per innermost section: every run enters exactly one
// section that no run entered before, and the code outside sections runs
// again each time. The tracker learns the sections as the runs reach them,
// and while a run is in one, failure reports name it in a context line.
// The calling thread's tracker is process-wide state by nature: the runner
// installs one for each test, and the sections of the body find it there.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>
#include <vesk/detail/context.hpp>

#include "rt/failures/panic.hpp"

namespace vesk::rt {

class SectionTracker {
 public:
  /// A section as the runs have reached it.
  struct Node {
    std::string name;
    Node* parent = nullptr;
    std::vector<Node*> children;  ///< in the order the runs reached them
    std::size_t done_children = 0;
    /// No run needs to enter it again.
    bool done = false;
    /// Left once without a failure: every section inside it is known.
    bool fully_known = false;
    /// Within the current visit: how many section statements were reached,
    /// and whether one of them was entered.
    std::size_t reached = 0;
    bool entered_child = false;
    /// The parent's visit in which this section was last reached, and
    /// where: a second section of the same name in one visit is a mistake.
    std::size_t reached_in_visit = 0;
    FailurePlace place;
    bool repeat_reported = false;
    /// Tells this node's visits apart.
    std::size_t visit = 0;
  };

  SectionTracker();
  SectionTracker(const SectionTracker&) = delete;
  SectionTracker& operator=(const SectionTracker&) = delete;

  /// Called before each run of the body.
  void start_run();

  /// Called after a run, `failed` when a failure stopped it. Answers whether
  /// the body must run again: a section is still to be entered, and this run
  /// finished one (a run that finishes none would only repeat itself).
  bool end_run(bool failed);

  /// The run reaches the section statement `name` at `place`: the section it
  /// enters, or null when this run passes it by. A section of a name already
  /// reached beside it fails the test once and is passed by.
  Node* enter(std::string_view name, const FailurePlace& place);

  /// The run leaves `node`, which `enter` gave: at its end, or unwinding from
  /// a failure.
  void leave(Node* node, bool unwinding);

  /// Appends "outer > inner", the sections the run is in; nothing outside
  /// sections.
  void append_path(std::string& text) const;

  bool in_section() const { return current_ != &root_; }

 private:
  // The context line "section: outer > inner" of failure reports, there
  // while the run is inside a section.
  struct PathLine : detail::ContextFrame {
    const SectionTracker* tracker = nullptr;
  };

  void finish(Node& node, bool unwinding);
  void start_visit(Node& node);
  void report_repeat(Node& section, const FailurePlace& place);

  PathLine path_line_;
  Node root_;  ///< the body itself
  std::deque<Node> sections_;
  Node* current_ = &root_;
  bool leaf_reached_ = false;
  std::size_t finished_this_run_ = 0;
  std::size_t visits_ = 0;
};

/// Installs `tracker` (or none) for the calling thread; returns the previous one.
SectionTracker* set_thread_section_tracker(SectionTracker* tracker);

/// The calling thread's tracker, or null outside a test's own thread.
SectionTracker* thread_section_tracker();

}  // namespace vesk::rt

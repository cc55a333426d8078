// Which sections each run of a test's body enters.
#include "rt/section_tracker.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "rt/failures/macro_call_start.hpp"

namespace vesk::rt {
namespace {

thread_local SectionTracker* thread_tracker = nullptr;

void append_place(std::string& text, const FailurePlace& place) {
  text.append(place.file)
      .append(":")
      .append(std::to_string(place.line))
      .append(":")
      .append(std::to_string(place.column));
}

}  // namespace

SectionTracker::SectionTracker() {
  path_line_.tracker = this;
  path_line_.append_line = [](const detail::ContextFrame& frame, std::string& out) {
    out.append("section: ");
    static_cast<const PathLine&>(frame).tracker->append_path(out);
  };
}

void SectionTracker::start_run() {
  start_visit(root_);
  current_ = &root_;
  leaf_reached_ = false;
  finished_this_run_ = 0;
}

bool SectionTracker::end_run(bool failed) {
  // Sections still open were left by a failure that their guards did not see.
  while (current_ != &root_) leave(current_, true);
  finish(root_, failed);
  return !root_.done && finished_this_run_ > 0;
}

void SectionTracker::start_visit(Node& node) {
  node.reached = 0;
  node.entered_child = false;
  node.visit = ++visits_;
}

void SectionTracker::report_repeat(Node& section, const FailurePlace& place) {
  if (section.repeat_reported) return;
  section.repeat_reported = true;
  // Looked up only now: a section is entered far more often than reported.
  auto shown = [](const FailurePlace& at) { return at.at_call_end ? macro_call_start(at) : at; };
  const FailurePlace second = shown(place);
  std::string text = "section \"" + section.name + "\" appears twice side by side, at ";
  append_place(text, shown(section.place));
  text.append(" and at ");
  append_place(text, second);
  text.append(": the second never runs; sections side by side need names of their own");
  fail_check_at(text, second);
}

SectionTracker::Node* SectionTracker::enter(std::string_view name, const FailurePlace& place) {
  Node& parent = *current_;
  const std::size_t position = parent.reached++;
  // Once this run has had its section, the rest are passed by; only a
  // section no run has reached yet needs to be learnt.
  if (leaf_reached_ && parent.fully_known) return nullptr;
  Node* section = nullptr;
  // Runs reach the sections in the same order, so the one at this position
  // is almost always the one asked for.
  if (position < parent.children.size() && parent.children[position]->name == name) {
    section = parent.children[position];
  } else {
    const auto known = std::find_if(parent.children.begin(), parent.children.end(),
                                    [name](const Node* child) { return child->name == name; });
    if (known != parent.children.end()) {
      section = *known;
    } else {
      section = &sections_.emplace_back();
      section->name = std::string(name);
      section->parent = &parent;
      parent.children.push_back(section);
    }
  }
  if (section->reached_in_visit == parent.visit) {
    report_repeat(*section, place);
    return nullptr;
  }
  section->reached_in_visit = parent.visit;
  section->place = place;
  if (section->done || leaf_reached_) return nullptr;
  start_visit(*section);
  parent.entered_child = true;
  if (current_ == &root_) detail::push_context(path_line_);
  current_ = section;
  return section;
}

void SectionTracker::leave(Node* node, bool unwinding) {
  finish(*node, unwinding);
  current_ = node->parent;
  if (current_ == &root_) detail::pop_context(path_line_);
}

void SectionTracker::finish(Node& node, bool unwinding) {
  if (node.done) return;
  if (!node.entered_child) {
    // The innermost section of this run: it ran to its end, or its own code
    // failed. Either way no run needs to enter it again.
    leaf_reached_ = true;
    if (!unwinding) node.fully_known = true;
    node.done = !unwinding ? node.children.size() == node.done_children : true;
  } else {
    // A failure inside an inner section may have kept later sections of this
    // one from being reached: it is done only once they are all known.
    if (!unwinding) node.fully_known = true;
    node.done = node.fully_known && node.children.size() == node.done_children;
  }
  if (node.done) {
    ++finished_this_run_;
    if (node.parent != nullptr) ++node.parent->done_children;
  }
}

void SectionTracker::append_path(std::string& text) const {
  std::vector<const Node*> path;
  for (const Node* node = current_; node != &root_; node = node->parent) path.push_back(node);
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    if (it != path.rbegin()) text.append(" > ");
    text.append((*it)->name);
  }
}

SectionTracker* set_thread_section_tracker(SectionTracker* tracker) {
  return std::exchange(thread_tracker, tracker);
}

SectionTracker* thread_section_tracker() {
  return thread_tracker;
}

}  // namespace vesk::rt

// Context frames: a stack linked through the frames themselves, which live on
// the stack of the thread that pushed them, so pushing allocates nothing.
#include "rt/failures/failure_context.hpp"

#include <vector>

namespace vesk::rt {
namespace {

thread_local const detail::ContextFrame* innermost = nullptr;

}  // namespace

void append_context_lines(std::string& message) {
  if (innermost == nullptr) return;
  std::vector<const detail::ContextFrame*> frames;
  for (const detail::ContextFrame* frame = innermost; frame != nullptr; frame = frame->outer) {
    frames.push_back(frame);
  }
  for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame) {
    message.push_back('\n');
    (*frame)->append_line(**frame, message);
  }
}

}  // namespace vesk::rt

namespace vesk::detail {

void push_context(ContextFrame& frame) {
  frame.outer = rt::innermost;
  rt::innermost = &frame;
}

void pop_context(const ContextFrame& frame) {
  rt::innermost = frame.outer;
}

}  // namespace vesk::detail

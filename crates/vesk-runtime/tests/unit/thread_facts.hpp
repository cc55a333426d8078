// What the calling thread finds about itself: the names and the stack size a
// thread started for a test must have.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <string>

#include "rt/threads/thread_identity.hpp"

namespace vesk::testing {

struct ThreadFacts {
  std::string name;         ///< the runtime's full name
  std::string kernel_name;  ///< the operating system's, at most 15 bytes
  std::size_t stack_size = 0;
};

/// Whether a thread asked for a stack of `asked` bytes has one of `actual`.
/// A sanitizer enlarges a small stack to fit its own per-thread state.
inline bool is_stack_of(std::size_t actual, std::size_t asked) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return actual >= asked;
#else
  return actual == asked;
#endif
}

inline ThreadFacts current_thread_facts() {
  ThreadFacts facts;
  facts.name = rt::current_thread_name();
  char kernel_name[16] = {};
  pthread_getname_np(pthread_self(), kernel_name, sizeof kernel_name);
  facts.kernel_name = kernel_name;
  pthread_attr_t attributes;
  pthread_getattr_np(pthread_self(), &attributes);
  pthread_attr_getstacksize(&attributes, &facts.stack_size);
  pthread_attr_destroy(&attributes);
  return facts;
}

}  // namespace vesk::testing

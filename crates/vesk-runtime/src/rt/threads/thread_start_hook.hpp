// Every thread the process starts passes the C library's thread creation, so
// the runtime takes it over there: a thread started while a test runs (by
// std::thread, std::jthread, std::async, pthread_create itself or a library)
// takes over what the starting thread holds of the test (see
// rt/thread_inheritance.hpp), and every such thread gets a catching frame, so
// a failed assertion on it ends that thread's work rather than the process.
//
// The runtime defines `pthread_create`: a program's own definition comes first
// at the dynamic link, where the sanitizers' and the C library's come after
// it; in a wholly static program the C library's is a weak alias, which ours
// replaces.
#pragma once

#include <pthread.h>

namespace vesk::rt {

/// Starts a thread as the C library (or a sanitizer before it) would, taking
/// nothing over: for the runtime's own threads, which set themselves up.
int create_thread_unhooked(pthread_t* thread, const pthread_attr_t* attributes,
                           void* (*routine)(void*), void* argument);

/// Whether the calling thread is one of the program's (started through the
/// hook), rather than the main thread or one of the runtime's own.
bool started_by_program();

}  // namespace vesk::rt

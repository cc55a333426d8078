// A thread of a test's own that the system refuses for want of room
// (EAGAIN: the process limit, the address space) while other tests run
// beside it: the room they hold would be free in a program that runs one
// test at a time. The start is tried again as they end, and the refusal
// goes back to the test only when it stands with this test alone (or when
// every other test running waits for room too, the one that waited longest).
// The run loop hears of each refusal and runs fewer tests at once.
//
// Process-wide by nature: any test's thread may be refused; this is its
// interface.
#pragma once

#include <cstdint>
#include <functional>

namespace vesk::rt {

/// `start` returned EAGAIN for a thread of a test: tries it again until it
/// succeeds or the refusal stands as above; returns what it returned last.
int start_again_when_tests_leave_room(const std::function<int()>& start);

/// How many starts of a test's threads the system has refused so far.
std::uint64_t test_thread_refusals();

/// Called at each such refusal (null: nothing), so the run loop can let go
/// of the threads it holds at once. Once this returns, the call made before
/// is over and is never made again: its argument may be destroyed.
void on_test_thread_refusal(void (*call)(void*), void* argument);

/// Notes whether the process has a limit of address space, for
/// `wait_for_room_to_set_up`; called once, as the program starts.
void note_address_space_limit();

/// On a thread just started, before the state it keeps for its thread-local
/// values is set up (the C library ends the process when it has no memory
/// for that): waits, a second at most, until the system has a little memory,
/// as the threads that hold it end. Only in a process that started with a
/// limit of address space, or once the system has refused a thread.
void wait_for_room_to_set_up();

}  // namespace vesk::rt

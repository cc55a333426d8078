// The process's standard streams, C and C++, captured per thread: what a
// thread writes through stdout, stderr, std::cout, std::cerr, std::clog or
// their wide forms joins its capture buffer while it has one. The streams
// stay the C library's own: `stdout` and `stderr` are untouched, so
// fileno, freopen, setvbuf and isatty behave as anywhere. The runtime
// defines the C library's writing functions of <stdio.h> (printf, puts,
// fwrite and the rest, their fortified forms too): a piece for `stdout` or
// `stderr` of a thread that captures joins its buffer, anything else goes
// on to the C library. Nothing captured is held in a stream buffer, so
// however the process ends no captured byte is lost or written twice.
//
// The dup2, dup3 and freopen of the program are the runtime's too: a
// program that points descriptor 1 or 2 elsewhere writes there from then
// on, and reads back what it printed (see standard_descriptors.hpp).
//
// The C++ stream objects are the process's own global state; this is the
// one place that changes them.
#pragma once

namespace vesk::rt {

/// Routes the C++ streams and starts watching descriptors 1 and 2. Only the
/// first call does anything.
void route_standard_streams();

}  // namespace vesk::rt

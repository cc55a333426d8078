// The process's standard streams, C and C++, routed per thread: what a
// thread writes through stdout, stderr, std::cout, std::cerr or std::clog
// joins its capture buffer while it has one, and goes straight to the
// descriptor otherwise. Nothing is held in a stream buffer, so however the
// process ends (an exit without flushing, a crash, a program started again)
// no byte is lost or written twice.
//
// The stream objects are the process's own global state; this is the one
// place that changes them.
#pragma once

namespace vesk::rt {

/// Writes out what the streams hold, then routes them. Only the first call
/// does anything. Code that kept the original `stdout` pointer still writes
/// through it, unbuffered from then on, past any capture.
void route_standard_streams();

}  // namespace vesk::rt

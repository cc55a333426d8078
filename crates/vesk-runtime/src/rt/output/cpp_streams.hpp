// The C++ standard streams (std::cout, std::cerr, std::clog) routed like the
// C ones (rt/standard_streams.hpp). A unit of its own: a stream buffer brings
// the C++ library's stream and locale code with it, which a static program
// that never uses the streams should not carry (and load) for nothing. The
// runner's entry for tests declared with the macros links it in; the routing
// of the C streams calls it where it is linked.
#pragma once

namespace vesk::rt {

/// Routes the C++ streams the program made through the capture-aware
/// printing. Called once, by route_standard_streams.
void route_cpp_streams() __attribute__((weak));

/// Makes a program link the C++ streams' routing; does nothing else.
void link_cpp_stream_routing();

}  // namespace vesk::rt

// Routing the C streams through cookie streams, which end in the
// capture-aware printing; the C++ streams follow where they are linked in
// (rt/cpp_streams.cpp).
#include "rt/output/standard_streams.hpp"

#include <sys/types.h>

#include <cstdio>
#include <string_view>

#include "rt/output/cpp_streams.hpp"
#include "rt/output/print.hpp"

namespace vesk::rt {
namespace {

// The cookie of a C stream is the Stream it writes to.
Stream stream_of(void* cookie) {
  return *static_cast<const Stream*>(cookie);
}

ssize_t write_routed(void* cookie, const char* text, std::size_t size) {
  print_to(stream_of(cookie), std::string_view(text, size));
  return static_cast<ssize_t>(size);
}

Stream routed_out = Stream::out;
Stream routed_err = Stream::err;

// An unbuffered stream: the C library formats a whole call into a buffer of
// its own and hands it over in one piece, under the stream's lock.
FILE* open_routed(Stream* stream) {
  cookie_io_functions_t functions{};
  functions.write = &write_routed;
  FILE* file = ::fopencookie(stream, "w", functions);
  if (file != nullptr) std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

void route() {
  // The C++ streams, where the program has the code that routes them.
  if (&route_cpp_streams != nullptr) route_cpp_streams();

  std::fflush(stdout);
  std::fflush(stderr);
  // Whatever still writes through the original streams goes out at once.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  FILE* out = open_routed(&routed_out);
  FILE* err = open_routed(&routed_err);
  if (out != nullptr && err != nullptr) {
    stdout = out;
    stderr = err;
  }
}

}  // namespace

void route_standard_streams() {
  // Once; a function-local static rather than std::call_once, which costs
  // a system call even uncontended.
  static const bool routed = (route(), true);
  (void)routed;
}

}  // namespace vesk::rt

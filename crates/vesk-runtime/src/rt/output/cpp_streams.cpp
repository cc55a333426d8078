// A stream buffer that hands every piece to the capture-aware printing.
#include "rt/output/cpp_streams.hpp"

#include <cstring>
#include <ostream>
#include <streambuf>
#include <string_view>

#include "rt/output/print.hpp"

// The C++ streams, referred to weakly rather than through <iostream>: a
// program that never uses them neither links nor constructs them for us (a
// test program starts many times a day), and one that does has them made
// before main.
namespace std {
extern ostream cout __attribute__((weak));
extern ostream cerr __attribute__((weak));
extern ostream clog __attribute__((weak));
}  // namespace std

namespace vesk::rt {
namespace {

// A C++ stream buffer without a put area: every piece goes out at once, so
// pieces from several threads never share a buffer.
class RoutedStreamBuffer final : public std::streambuf {
 public:
  explicit RoutedStreamBuffer(Stream stream) : stream_(stream) {}

 protected:
  std::streamsize xsputn(const char* text, std::streamsize size) override {
    if (size > 0) print_to(stream_, std::string_view(text, static_cast<std::size_t>(size)));
    return size;
  }

  int_type overflow(int_type character) override {
    if (traits_type::eq_int_type(character, traits_type::eof()))
      return traits_type::not_eof(character);
    const char byte = traits_type::to_char_type(character);
    print_to(stream_, std::string_view(&byte, 1));
    return character;
  }

 private:
  Stream stream_;
};

// Whether the program has `stream` and made it: its storage stays zero, its
// virtual table pointer first among it, until some part of the program that
// uses it constructs it.
bool made(const std::ostream* stream) {
  if (stream == nullptr) return false;
  void* table = nullptr;
  std::memcpy(&table, static_cast<const void*>(stream), sizeof table);
  return table != nullptr && stream->rdbuf() != nullptr;
}

// Never destroyed: the streams may be written to until the very end.
RoutedStreamBuffer* routed_out_buffer = nullptr;
RoutedStreamBuffer* routed_err_buffer = nullptr;

void route_stream(std::ostream* stream, RoutedStreamBuffer*& buffer, Stream to) {
  if (!made(stream)) return;
  if (buffer == nullptr) buffer = new RoutedStreamBuffer(to);
  stream->flush();
  stream->rdbuf(buffer);
}

}  // namespace

void route_cpp_streams() {
  route_stream(&std::cout, routed_out_buffer, Stream::out);
  route_stream(&std::cerr, routed_err_buffer, Stream::err);
  route_stream(&std::clog, routed_err_buffer, Stream::err);
}

void link_cpp_stream_routing() {}

}  // namespace vesk::rt

// Stream buffers that hand every piece to the capture-aware printing, for the
// narrow and the wide C++ streams.
#include "rt/output/cpp_streams.hpp"

#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <ios>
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
extern wostream wcout __attribute__((weak));
extern wostream wcerr __attribute__((weak));
extern wostream wclog __attribute__((weak));
}  // namespace std

// The C++ library's own record of whether its streams are synchronised with
// the C ones (std::ios_base::sync_with_stdio), where it keeps one.
extern bool library_synced_with_stdio __asm__("_ZNSt8ios_base4Init20_S_synced_with_stdioE")
    __attribute__((weak));

namespace vesk::rt {
namespace {

int flush_c_stream(Stream stream) {
  if (capturing(stream) != nullptr) return 0;
  return std::fflush(stream == Stream::out ? stdout : stderr) == 0 ? 0 : -1;
}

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

  // A flush (std::flush, std::endl, a tied stream's write) hands on what
  // the C stream holds, where the piece went there.
  int sync() override { return flush_c_stream(stream_); }

 private:
  Stream stream_;
};

// The wide form: each piece is turned into the C library's multibyte
// encoding (the locale's, as the C library's wide streams do) and goes out
// as one. A character the encoding cannot hold ends the piece there, and
// the stream reports the failure.
class WideRoutedStreamBuffer final : public std::wstreambuf {
 public:
  explicit WideRoutedStreamBuffer(Stream stream) : stream_(stream) {}

 protected:
  std::streamsize xsputn(const wchar_t* text, std::streamsize size) override {
    char local[1024];
    std::size_t used = 0;
    std::mbstate_t state{};
    std::streamsize done = 0;
    for (; done < size; ++done) {
      if (used + MB_LEN_MAX > sizeof local) {
        print_to(stream_, std::string_view(local, used));
        used = 0;
      }
      const std::size_t length = std::wcrtomb(local + used, text[done], &state);
      if (length == static_cast<std::size_t>(-1)) break;
      used += length;
    }
    if (used > 0) print_to(stream_, std::string_view(local, used));
    return done;
  }

  int_type overflow(int_type character) override {
    if (traits_type::eq_int_type(character, traits_type::eof()))
      return traits_type::not_eof(character);
    const wchar_t wide = traits_type::to_char_type(character);
    return xsputn(&wide, 1) == 1 ? character : traits_type::eof();
  }

  int sync() override { return flush_c_stream(stream_); }

 private:
  Stream stream_;
};

// Whether the program has `stream` and made it: its storage stays zero, its
// virtual table pointer first among it, until some part of the program that
// uses it constructs it.
template <typename Char>
bool made(const std::basic_ostream<Char>* stream) {
  if (stream == nullptr) return false;
  void* table = nullptr;
  std::memcpy(&table, static_cast<const void*>(stream), sizeof table);
  return table != nullptr && stream->rdbuf() != nullptr;
}

// Never destroyed: the streams may be written to until the very end.
RoutedStreamBuffer* routed_out_buffer = nullptr;
RoutedStreamBuffer* routed_err_buffer = nullptr;
WideRoutedStreamBuffer* routed_wide_out_buffer = nullptr;
WideRoutedStreamBuffer* routed_wide_err_buffer = nullptr;

template <typename Char, typename Buffer>
void route_stream(std::basic_ostream<Char>* stream, Buffer*& buffer, Stream to) {
  if (!made(stream)) return;
  if (buffer == nullptr) buffer = new Buffer(to);
  if (stream->rdbuf() == buffer) return;
  stream->flush();
  stream->rdbuf(buffer);
}

}  // namespace

void route_cpp_streams() {
  // Turning the synchronisation with the C streams off would give the C++
  // streams buffers of their own, past any capture. The library does that
  // only while it believes them synchronised: from here it believes they are
  // not, and keeps the routed buffers. (A program that turned it off before
  // the run had those buffers replaced here, flushed first.)
  if (&library_synced_with_stdio != nullptr) library_synced_with_stdio = false;
  route_stream(&std::cout, routed_out_buffer, Stream::out);
  route_stream(&std::cerr, routed_err_buffer, Stream::err);
  route_stream(&std::clog, routed_err_buffer, Stream::err);
  route_stream(&std::wcout, routed_wide_out_buffer, Stream::out);
  route_stream(&std::wcerr, routed_wide_err_buffer, Stream::err);
  route_stream(&std::wclog, routed_wide_err_buffer, Stream::err);
}

void link_cpp_stream_routing() {}

}  // namespace vesk::rt

// The writing functions of <stdio.h>, defined here so that a piece for a
// standard stream of a capturing thread joins its buffer; everything else
// goes on to the C library, under the second names it gives its functions
// (_IO_fwrite, _IO_putc, ...), which a program never defines.
//
// Formatted output is formatted here (vsnprintf) and handed on in one piece:
// into a capture buffer under its lock, to the C library in one fwrite, so
// pieces from several threads never mix.

// The runtime's definitions of the functions the fortified headers wrap.
#undef _FORTIFY_SOURCE
// And of those the C library's headers define inline when optimising
// (vprintf, putchar): their inline bodies stay out of this file.
#ifndef __NO_INLINE__
#define __NO_INLINE__ 1
#endif

#include "rt/output/standard_streams.hpp"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "rt/output/capture.hpp"
#include "rt/output/cpp_streams.hpp"
#include "rt/output/print.hpp"
#include "rt/output/standard_descriptors.hpp"

extern "C" {
std::size_t _IO_fwrite(const void* bytes, std::size_t size, std::size_t count, FILE* file);
int _IO_putc(int character, FILE* file);
int _IO_puts(const char* text);
int _IO_fputs(const char* text, FILE* file);
FILE* freopen64(const char* path, const char* mode, FILE* file);
int __vsnprintf_chk(char* destination, std::size_t size, int flag, std::size_t room,
                    const char* format, va_list arguments);
}

namespace vesk::rt {

CaptureBuffer* capturing_file(FILE* file) noexcept;

namespace {

// Formats into a buffer of the stack, or of the heap when that is too small,
// and hands the text to `deliver`. `flag`: the fortification level, or -1.
template <typename Deliver>
int format_and(int flag, const char* format, va_list arguments, const Deliver& deliver) {
  char local[1024];
  va_list again;
  va_copy(again, arguments);
  const int size =
      flag < 0 ? std::vsnprintf(local, sizeof local, format, arguments)
               : __vsnprintf_chk(local, sizeof local, flag, sizeof local, format, arguments);
  if (size < 0) {
    va_end(again);
    return size;
  }
  const auto length = static_cast<std::size_t>(size);
  if (length < sizeof local) {
    va_end(again);
    return deliver(std::string_view(local, length)) ? size : -1;
  }
  const std::unique_ptr<char[]> large(new (std::nothrow) char[length + 1]);
  if (!large) {
    va_end(again);
    errno = ENOMEM;
    return -1;
  }
  if (flag < 0) {
    std::vsnprintf(large.get(), length + 1, format, again);
  } else {
    __vsnprintf_chk(large.get(), length + 1, flag, length + 1, format, again);
  }
  va_end(again);
  return deliver(std::string_view(large.get(), length)) ? size : -1;
}

int formatted(FILE* file, int flag, const char* format, va_list arguments) {
  return format_and(flag, format, arguments, [file](std::string_view text) {
    if (CaptureBuffer* buffer = capturing_file(file)) {
      buffer->append(text);
      return true;
    }
    return text.empty() || _IO_fwrite(text.data(), 1, text.size(), file) == text.size();
  });
}

}  // namespace

// The capture buffer `file`'s pieces go into, or null. Standard error is
// tied to standard output, as std::cerr is to std::cout: a piece that goes
// on to the C library's stderr has what stdout holds go out first, so the
// two keep their order in one file (a capture at the descriptors) as on a
// terminal.
CaptureBuffer* capturing_file(FILE* file) noexcept {
  if (file == stdout) return capturing(Stream::out);
  if (file != stderr) return nullptr;
  CaptureBuffer* buffer = capturing(Stream::err);
  if (buffer == nullptr) std::fflush(stdout);
  return buffer;
}

void route_standard_streams() {
  static const bool routed = [] {
    // The C++ streams, where the program has the code that routes them.
    if (&route_cpp_streams != nullptr) route_cpp_streams();
    keep_console_descriptors();
    return true;
  }();
  (void)routed;
}

}  // namespace vesk::rt

using vesk::rt::CaptureBuffer;
using vesk::rt::capturing_file;

#define VESK_EXPORTED __attribute__((visibility("default")))

extern "C" {

VESK_EXPORTED int vfprintf(FILE* file, const char* format, va_list arguments) {
  return vesk::rt::formatted(file, -1, format, arguments);
}

VESK_EXPORTED int fprintf(FILE* file, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int size = vesk::rt::formatted(file, -1, format, arguments);
  va_end(arguments);
  return size;
}

VESK_EXPORTED int vprintf(const char* format, va_list arguments) {
  return vesk::rt::formatted(stdout, -1, format, arguments);
}

VESK_EXPORTED int printf(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int size = vesk::rt::formatted(stdout, -1, format, arguments);
  va_end(arguments);
  return size;
}

VESK_EXPORTED int __vfprintf_chk(FILE* file, int flag, const char* format, va_list arguments) {
  return vesk::rt::formatted(file, flag, format, arguments);
}

VESK_EXPORTED int __fprintf_chk(FILE* file, int flag, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int size = vesk::rt::formatted(file, flag, format, arguments);
  va_end(arguments);
  return size;
}

VESK_EXPORTED int __vprintf_chk(int flag, const char* format, va_list arguments) {
  return vesk::rt::formatted(stdout, flag, format, arguments);
}

VESK_EXPORTED int __printf_chk(int flag, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int size = vesk::rt::formatted(stdout, flag, format, arguments);
  va_end(arguments);
  return size;
}

VESK_EXPORTED std::size_t fwrite(const void* bytes, std::size_t size, std::size_t count,
                                 FILE* file) {
  if (CaptureBuffer* buffer = capturing_file(file)) {
    if (size != 0 && count != 0) {
      buffer->append(std::string_view(static_cast<const char*>(bytes), size * count));
    }
    return count;
  }
  return _IO_fwrite(bytes, size, count, file);
}

VESK_EXPORTED int fputs(const char* text, FILE* file) {
  if (CaptureBuffer* buffer = capturing_file(file)) {
    buffer->append(text);
    return 1;
  }
  return _IO_fputs(text, file);
}

VESK_EXPORTED int puts(const char* text) {
  if (CaptureBuffer* buffer = capturing_file(stdout)) {
    // One piece, line end included.
    const std::size_t length = std::strlen(text);
    char local[256];
    if (length < sizeof local) {
      std::memcpy(local, text, length);
      local[length] = '\n';
      buffer->append(std::string_view(local, length + 1));
    } else {
      buffer->append(std::string(text, length) + '\n');
    }
    return 1;
  }
  return _IO_puts(text);
}

VESK_EXPORTED int fputc(int character, FILE* file) {
  if (CaptureBuffer* buffer = capturing_file(file)) {
    const char byte = static_cast<char>(character);
    buffer->append(std::string_view(&byte, 1));
    return static_cast<unsigned char>(byte);
  }
  return _IO_putc(character, file);
}

VESK_EXPORTED int putc(int character, FILE* file) {
  return fputc(character, file);
}

VESK_EXPORTED int putchar(int character) {
  return fputc(character, stdout);
}

VESK_EXPORTED FILE* freopen(const char* path, const char* mode, FILE* file) {
  FILE* reopened = freopen64(path, mode, file);
  vesk::rt::recheck_standard_descriptors();
  return reopened;
}

VESK_EXPORTED int dup3(int from, int to, int flags) {
  const auto result = static_cast<int>(::syscall(SYS_dup3, from, to, flags));
  if (to == STDOUT_FILENO || to == STDERR_FILENO) vesk::rt::recheck_standard_descriptors();
  return result;
}

VESK_EXPORTED int dup2(int from, int to) {
  // dup3 refuses a descriptor onto itself; dup2 answers it when it is open.
  if (from == to) return ::fcntl(from, F_GETFD) < 0 ? -1 : to;
  return dup3(from, to, 0);
}

}  // extern "C"

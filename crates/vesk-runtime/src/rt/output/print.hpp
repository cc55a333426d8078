// Printing that honours the calling thread's output capture.
#pragma once

#include <string_view>

namespace vesk::rt {

class CaptureBuffer;

enum class Stream { out, err };

/// Writes all of `bytes` to a file descriptor, retrying on interruption and
/// short writes, and waiting until a non-blocking descriptor that is full
/// takes more. Returns 0 on success or the errno of the failing write.
int write_all(int fd, std::string_view bytes);

/// Waits until a descriptor that answered EAGAIN takes more, for at most
/// `timeout_ms` milliseconds (-1: no limit). Returns 0 once a write may go
/// ahead (an error or hang-up is then reported by the write itself),
/// ETIMEDOUT, or the errno when the descriptor cannot be waited on.
/// Async-signal-safe.
int wait_until_writable(int fd, int timeout_ms = -1);

/// The buffer the calling thread's writes to `stream` go into, or null when
/// they go to the C library's stream: no capture, capture at the descriptor
/// level, or the stream's descriptor pointed elsewhere by the program (what
/// it reads back from there is what it printed).
CaptureBuffer* capturing(Stream stream) noexcept;

/// Writes `text` through the C library's `stdout` or `stderr`, as fwrite does.
/// Answers whether all of it was taken.
bool write_to_c_stream(Stream stream, std::string_view text) noexcept;

/// Prints to standard output, or into the thread's capture buffer when it has one.
void print(std::string_view text);
/// Prints to standard error, or into the thread's capture buffer when it has one.
void eprint(std::string_view text);
/// Prints to the given stream, honouring capture.
void print_to(Stream stream, std::string_view text);

}  // namespace vesk::rt

// The file descriptors 1 and 2 point at while a test is captured at the
// descriptors: one for the process, made at the first such test and emptied
// after each, so a test pays a few system calls rather than a new file.
//
// Process-wide state by nature: descriptors are the process's, and one test
// at a time is captured so. A run of one test at a time leaves the file on
// descriptors 1 and 2 between its tests (keep_capture_file_between_tests);
// each test's start then checks that they still point at it.
#pragma once

#include <cstddef>
#include <string>

namespace vesk::rt {

/// Whether descriptors 1 and 2 stay on the file from one test to the next,
/// until end_capture_file_run. Set by a run that runs one test at a time,
/// before its first test.
void keep_capture_file_between_tests(bool keep);

/// Points descriptors 1 and 2 at the file, after what the C streams hold went
/// out. Where they stay on it between tests, only checks that they still do
/// (a test may have closed or replaced them) and points them again where
/// not; what reached the file while no test ran goes to the console first.
/// Answers the file's descriptor, or -1, leaving them, when none can be made.
int install_capture_file();

/// Points descriptors 1 and 2 back at the console, unless they stay on the
/// file between tests. What the C streams hold is the caller's to flush.
void leave_capture_file();

/// What the file holds, taken out: the file is empty afterwards.
std::string take_capture_file(int file);

/// How many bytes the file holds. Async-signal-safe.
std::size_t capture_file_size(int file) noexcept;

/// Ends what keep_capture_file_between_tests began: descriptors 1 and 2
/// point at the console again, and what reached the file since the last
/// test goes there. Also for a failure that ends the process during a test,
/// whose report goes to the console.
void end_capture_file_run();

}  // namespace vesk::rt

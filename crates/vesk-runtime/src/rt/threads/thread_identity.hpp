// The name and operating-system id of the calling thread, as failure reports show them.
#pragma once

#include <string>
#include <string_view>

namespace vesk::rt {

/// The full name the runtime gave the calling thread, or "<unnamed>".
std::string_view current_thread_name();

/// Gives the calling thread its full name; the operating system keeps at most
/// 15 bytes of it, the runtime keeps all of it.
void set_current_thread_name(std::string_view name);

/// Gives the calling thread the name failure reports show for it, leaving the
/// operating system's name as it is: the main thread's name there is the
/// process's own, which `ps` and `pgrep` look for.
void set_current_thread_report_name(std::string_view name);

/// Gives the calling thread, the main one, the operating system's name of a
/// program started from the file `program_path` (its base name, cut to 15
/// bytes), which `ps` and `pgrep` show for the process; the name failure
/// reports show stays.
void set_process_name_from(std::string_view program_path);

/// The operating system's numeric id of the calling thread.
long current_thread_id();

}  // namespace vesk::rt

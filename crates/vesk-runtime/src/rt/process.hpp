// What the runtime does once, before a program's entry runs.
#pragma once

namespace vesk::rt {

/// Notes the descriptors the program starts with and reopens closed standard
/// ones on /dev/null (see note_start_descriptors), ignores the broken-pipe
/// signal (a write to a closed pipe becomes an ordinary error), names the
/// calling thread "main" in failure reports (the process keeps its own name)
/// and notes whether the process has a limit of address space.
void process_setup();

}  // namespace vesk::rt

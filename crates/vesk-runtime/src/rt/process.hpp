// What the runtime does once, before a program's entry runs.
#pragma once

namespace vesk::rt {

/// Reopens closed standard descriptors on /dev/null, ignores the broken-pipe
/// signal (a write to a closed pipe becomes an ordinary error) and names the
/// calling thread "main".
void process_setup();

}  // namespace vesk::rt

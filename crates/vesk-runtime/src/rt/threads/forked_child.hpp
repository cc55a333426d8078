// A process that a test forks is its own: in the child, the forking thread
// keeps no capture (what it prints goes to the child's own streams), no
// catching frame (a failed assertion ends the child with status 101), and
// the crash handling, journal and keeper of the run are not its (a crash
// ends the child by its signal).
#pragma once

namespace vesk::rt {

/// Sets up the watch on forks; only the first call does anything.
void watch_forks();

/// Whether the calling process is a child that a test forked.
bool in_forked_child();

/// In a child the runner itself forked to carry the run on: it is the run.
void carry_run_in_this_process();

/// Where a body that a forked child ran returns into the runner: the child
/// ends there, with status 0, or 101 when `failed`, and never runs the rest
/// of the run.
[[noreturn]] void end_forked_child(bool failed);

}  // namespace vesk::rt

// Where a macro call begins, found from where it ends. One compiler gives
// every position inside a macro's expansion as the call's closing
// parenthesis; a report should point at the call's name, as the other gives.
#pragma once

#include "rt/failures/panic.hpp"

namespace vesk::rt {

/// The position of the name of the runtime's macro call (a name beginning
/// with `VESK_`) whose closing parenthesis stands at `end`, read from the
/// source file; `end` itself when the file cannot be read or no such call
/// ends there (the macro was wrapped in one of the program's own, say).
FailurePlace macro_call_start(const FailurePlace& end);

}  // namespace vesk::rt

// What the exception being handled is, in words: for failure reports of
// exceptions that escape a test or that an assertion did not expect.
#pragma once

#include <optional>
#include <string>

namespace vesk::rt {

struct ExceptionText {
  std::string type;                 ///< the type's readable name
  std::optional<std::string> what;  ///< what(), for a std::exception
};

/// Describes the exception being handled; call only inside a handler.
ExceptionText current_exception_text();

/// Whether the exception being handled is the runtime's own unwinding of a
/// failure or a skip, which must reach the frame that catches it.
bool current_exception_is_unwinding();

/// The readable form of a mangled type name.
std::string demangled(const char* name);

}  // namespace vesk::rt

// The process arguments, as the program was started with them.
#pragma once

#include <string>
#include <vector>

namespace vesk::rt {

/// The process arguments, program name first, as raw bytes.
std::vector<std::string> process_arguments();

}  // namespace vesk::rt

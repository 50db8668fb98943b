#pragma once
// The system's own text for an errno value, for the technical part of a message.

#include <string>

namespace base {

// "No such file or directory" for ENOENT.
std::string ErrnoText(int error);

} // namespace base

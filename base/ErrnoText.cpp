/*
 * Asks the standard generic category, whose codes are POSIX errno values.
 */
#include "base/ErrnoText.h"

#include <system_error>

namespace base {

std::string ErrnoText(int error) {
    return std::generic_category().message(error);
}

} // namespace base

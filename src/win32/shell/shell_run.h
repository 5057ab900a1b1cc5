#pragma once
// Programs the shell starts: found on the search path.
#include <string>

namespace marvane::shell {

// The first executable file of that name in $PATH's folders (a default path when it is unset),
// or empty.
std::string OnPath(const char* name);

} // namespace marvane::shell

#pragma once
// Loaded modules as the system interface sees them.
#include "win32/types.h"

#include <string>

namespace marvane::modules {

// The library's own module.
HMODULE Self();

// The host path of a loaded module (the main program for NULL); empty when unknown.
std::string PathOf(HMODULE module);

// A dlsym lookup restricted to symbols that live in the module itself (not its dependencies).
void* FindSymbol(HMODULE module, const char* name);

} // namespace marvane::modules

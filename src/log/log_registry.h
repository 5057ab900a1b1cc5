#pragma once
// The process-wide registry of numbered log channels, oldest first. It lives with the library's
// other process-wide state (src/core/ModuleState.cpp), in load order.
#include <list>

class CLog;

namespace marvane::log {
std::list<CLog*>& Registry();
} // namespace marvane::log

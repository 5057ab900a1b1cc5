#pragma once
// The printers of this system, for the print dialog.
#include "win32/print.h"

#include <string>
#include <vector>

namespace marvane::gdi {

// The printers' names, the default one first.
std::vector<std::string> PrinterNames();
// The mode printer `name` works with when given `in` (its defaults for null); false when there
// is no such printer.
bool PrinterMode(const char* name, const DEVMODEA* in, DEVMODEA* out);

} // namespace marvane::gdi

#pragma once
// Item identifier lists: each identifier holds a text (a path in this platform's form, or a
// name within the folder before it) and its terminator; an identifier of size 0 ends the list.
#include "win32/folderpicker.h"

#include <string>
#include <vector>

namespace marvane::shell {

// The texts of a list's identifiers; false for a malformed list (a size too small, an
// identifier without its terminator, or more than a few thousand identifiers).
bool IdTexts(const ITEMIDLIST* pidl, std::vector<std::string>& texts);

// A list in task memory, or null when memory runs out.
ITEMIDLIST* MakeIdList(const std::vector<std::string>& texts);

// The path that texts name below base ("" for the desktop): an absolute text replaces what
// comes before it, a name is joined with '/'.
std::string PathOfIds(const std::string& base, const std::vector<std::string>& texts);

// The desktop's own folder.
std::string DesktopPath();

} // namespace marvane::shell

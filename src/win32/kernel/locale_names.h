#pragma once
// Language identifiers and locale names.
#include "win32/types.h"

#include <string>

namespace marvane::locale {

bool CodesOfLangId(LANGID id, std::string& language, std::string& country);
LANGID LangIdOfLocaleName(const char* name);

} // namespace marvane::locale

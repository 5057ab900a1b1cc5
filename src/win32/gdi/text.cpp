// Text: placeholder until the FreeType renderer lands.
#include "gdi_internal.h"
namespace marvane::gdi {
void ReleaseFontCache() {}
} // namespace marvane::gdi

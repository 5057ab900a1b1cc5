#include "ctl_internal.h"
namespace marvane::ctl {
void RegisterEdit() {}
} // namespace marvane::ctl

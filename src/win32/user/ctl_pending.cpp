#include "ctl_internal.h"
namespace marvane::ctl {
void RegisterTree() {}
void RegisterEdit() {}
} // namespace marvane::ctl

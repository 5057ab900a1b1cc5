#include "ctl_internal.h"
namespace marvane::ctl {
void RegisterCombo() {}
void RegisterTree() {}
void RegisterEdit() {}
} // namespace marvane::ctl

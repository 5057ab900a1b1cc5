#pragma once
// The system interface as ported code includes it.
#include "marvane_compat.h"

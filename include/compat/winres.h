#pragma once
// Resource identifiers of the system, as resource scripts use them.
#include "windows.h"
#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

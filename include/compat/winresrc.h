#pragma once
// <winresrc.h> of resource scripts: the constants of the window system.
#include "win32/resdefs.h"

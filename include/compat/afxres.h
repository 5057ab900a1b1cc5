#pragma once
// <afxres.h> of resource scripts and ported code: the window system's constants and the
// framework's standard command identifiers.
#include "win32/resdefs.h"
#include "framework/resids.h"

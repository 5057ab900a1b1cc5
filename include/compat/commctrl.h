#pragma once
// The common controls: tree views and image lists, their messages and InitCommonControlsEx.
#include "windows.h"
#include "win32/controls.h"
#include "win32/imagelist.h"

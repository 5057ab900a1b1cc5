#pragma once
// Path helpers of the shell.
#include "windows.h"
#include "win32/shlwapi.h"

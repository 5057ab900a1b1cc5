#pragma once
// Resource identifiers of the framework and the system, as resource scripts and their
// resource.h use them.
#include "windows.h"
#include "framework/CWinApp.h"
#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

#pragma once
// Automation classes; none are offered on this platform, the framework is in <afxwin.h>.
#include "afxwin.h"

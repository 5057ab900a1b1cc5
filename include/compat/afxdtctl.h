#pragma once
// Date and time controls; the framework's controls are in <afxwin.h>.
#include "afxwin.h"

#pragma once
// The framework's common controls (CTreeCtrl, CImageList and their kin).
#include "afxwin.h"
#include "commctrl.h"

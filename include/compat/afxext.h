#pragma once
// Framework extensions; everything they need is in <afxwin.h> here.
#include "afxwin.h"

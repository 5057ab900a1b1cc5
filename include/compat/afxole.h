#pragma once
// OLE classes of the framework: drag and drop.
#include "afxwin.h"
#include "framework/COleDropTarget.h"

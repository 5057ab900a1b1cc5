#pragma once
// The framework's standard dialogs.
#include "afxwin.h"
#include "commdlg.h"
#if __has_include("framework/CFileDialog.h")
#include "framework/CFileDialog.h"
#endif
#if __has_include("framework/CFontDialog.h")
#include "framework/CFontDialog.h"
#endif
#if __has_include("framework/CPrintDialog.h")
#include "framework/CPrintDialog.h"
#endif

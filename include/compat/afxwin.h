#pragma once
#ifndef __AFXWIN_H__
#define __AFXWIN_H__
#endif
// The framework as ported code includes it: application, threads, windows, dialogs, controls,
// drawing, files and strings, with the framework's diagnostics (TRACE, ASSERT, VERIFY).
#include "windows.h"
#include "commctrl.h"
#include "framework/framework.h"
#include "framework/AfxTrace.h"
#include "framework/CCmdTarget.h"
#include "framework/CDialog.h"
#include "framework/CWndDC.h"
#include "framework/DataExchange.h"
#if __has_include("framework/CMenu.h")
#include "framework/CMenu.h"
#endif
#include "afxres.h"

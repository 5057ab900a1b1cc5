#pragma once
// Everything the application framework offers.
#include "win32/windows.h"
#include "framework/CObject.h"
#include "framework/CString.h"
#include "framework/CTime.h"
#include "framework/CException.h"
#include "framework/AfxMessageBox.h"
#if __has_include("framework/Exceptions.h")
#include "framework/Exceptions.h"
#endif
#if __has_include("framework/CFile.h")
#include "framework/CFile.h"
#endif
#if __has_include("framework/CFileFind.h")
#include "framework/CFileFind.h"
#endif
#if __has_include("framework/Collections.h")
#include "framework/Collections.h"
#endif
#if __has_include("framework/COleDateTime.h")
#include "framework/COleDateTime.h"
#endif
#if __has_include("framework/CWinThread.h")
#include "framework/CWinThread.h"
#endif
#if __has_include("framework/CWinApp.h")
#include "framework/CWinApp.h"
#endif
#if __has_include("framework/Gdi.h")
#include "framework/Gdi.h"
#endif
#if __has_include("framework/CWnd.h")
#include "framework/CWnd.h"
#endif
#if __has_include("framework/CMenu.h")
#include "framework/CMenu.h"
#endif
#if __has_include("framework/Controls.h")
#include "framework/Controls.h"
#endif

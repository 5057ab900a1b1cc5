// stdafx.h : include file for standard system include files,
// or project specific include files that are used frequently,
// but are changed infrequently

#pragma once

#ifndef _SECURE_ATL
#define _SECURE_ATL 1
#endif

#ifndef VC_EXTRALEAN
#define VC_EXTRALEAN            // Exclude rarely-used stuff from Windows headers
#endif

#include "targetver.h"

#define _ATL_CSTRING_EXPLICIT_CONSTRUCTORS      // some CString constructors will be explicit

// turns off the framework's hiding of some common and often safely ignored warning messages
#define _AFX_ALL_WARNINGS

#include <afxwin.h>         // framework core and standard components
#include <afxext.h>         // framework extensions


#include <afxdisp.h>        // Automation classes



#ifndef _AFX_NO_OLE_SUPPORT
#include <afxdtctl.h>           // support for Internet Explorer 4 Common Controls
#endif
#ifndef _AFX_NO_AFXCMN_SUPPORT
#include <afxcmn.h>             // support for Windows Common Controls
#endif // _AFX_NO_AFXCMN_SUPPORT

#include <afxdialogex.h>
#include <shlwapi.h>

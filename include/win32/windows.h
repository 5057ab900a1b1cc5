#pragma once
// Everything the system interface offers.
#include "win32/types.h"
#include "win32/errors.h"
#include "win32/kernel.h"
#include "win32/text.h"
#include "win32/modules.h"
#include "win32/msgbox.h"
#if __has_include("win32/files.h")
#include "win32/files.h"
#endif
#if __has_include("win32/time.h")
#include "win32/time.h"
#endif
#if __has_include("win32/process.h")
#include "win32/process.h"
#endif
#if __has_include("win32/debug.h")
#include "win32/debug.h"
#endif
#if __has_include("win32/resources.h")
#include "win32/resources.h"
#endif
#if __has_include("win32/sync.h")
#include "win32/sync.h"
#endif
#if __has_include("win32/memory.h")
#include "win32/memory.h"
#endif
#if __has_include("win32/profile.h")
#include "win32/profile.h"
#endif
#if __has_include("win32/locale.h")
#include "win32/locale.h"
#endif
#if __has_include("win32/drives.h")
#include "win32/drives.h"
#endif
#if __has_include("win32/serial.h")
#include "win32/serial.h"
#endif
#if __has_include("win32/gdi.h")
#include "win32/gdi.h"
#endif
#if __has_include("win32/imagelist.h")
#include "win32/imagelist.h"
#endif
#if __has_include("win32/user.h")
#include "win32/user.h"
#endif
#if __has_include("win32/menu.h")
#include "win32/menu.h"
#endif
#if __has_include("win32/controls.h")
#include "win32/controls.h"
#endif
#if __has_include("win32/commconfig.h")
#include "win32/commconfig.h"
#endif
#if __has_include("win32/shell.h")
#include "win32/shell.h"
#endif
#if __has_include("win32/com.h")
#include "win32/com.h"
#endif
#if __has_include("win32/shelllink.h")
#include "win32/shelllink.h"
#endif
#if __has_include("win32/shellnotify.h")
#include "win32/shellnotify.h"
#endif
#if __has_include("win32/shlwapi.h")
#include "win32/shlwapi.h"
#endif
#if __has_include("win32/testing.h")
#include "win32/testing.h"
#endif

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
#if __has_include("win32/pipes.h")
#include "win32/pipes.h"
#endif
#if __has_include("win32/changes.h")
#include "win32/changes.h"
#endif
#if __has_include("win32/sysinfo.h")
#include "win32/sysinfo.h"
#endif
#include "win32/exceptions.h"
#include "win32/console.h"
#include "win32/power.h"
#if __has_include("win32/kernel_more.h")
#include "win32/kernel_more.h"
#endif
#if __has_include("win32/format.h")
#include "win32/format.h"
#endif
#if __has_include("win32/wincrypt.h")
#include "win32/wincrypt.h"
#endif
#if __has_include("win32/security.h")
#include "win32/security.h"
#endif
#if __has_include("win32/registry.h")
#include "win32/registry.h"
#endif
#if __has_include("win32/profile.h")
#include "win32/profile.h"
#endif
#if __has_include("win32/locale.h")
#include "win32/locale.h"
#endif
#if __has_include("win32/nls.h")
#include "win32/nls.h"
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
#if __has_include("win32/fonts.h")
#include "win32/fonts.h"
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
#if __has_include("win32/monitor.h")
#include "win32/monitor.h"
#endif
#if __has_include("win32/clipboard.h")
#include "win32/clipboard.h"
#endif
#if __has_include("win32/commdlg.h")
#include "win32/commdlg.h"
#endif
#if __has_include("win32/print.h")
#include "win32/print.h"
#endif
#if __has_include("win32/folderpicker.h")
#include "win32/folderpicker.h"
#endif
#if __has_include("win32/controls.h")
#include "win32/controls.h"
#endif
#if __has_include("win32/mousetrack.h")
#include "win32/mousetrack.h"
#endif
#if __has_include("win32/winhelpers.h")
#include "win32/winhelpers.h"
#endif
#if __has_include("win32/hooks.h")
#include "win32/hooks.h"
#endif
#if __has_include("win32/framecontrol.h")
#include "win32/framecontrol.h"
#endif
#if __has_include("win32/commconfig.h")
#include "win32/commconfig.h"
#endif
#if __has_include("win32/shell.h")
#include "win32/shell.h"
#endif
#if __has_include("win32/shellexec.h")
#include "win32/shellexec.h"
#endif
#if __has_include("win32/shellfolder.h")
#include "win32/shellfolder.h"
#endif
#if __has_include("win32/shellfileop.h")
#include "win32/shellfileop.h"
#endif
#if __has_include("win32/recentdocs.h")
#include "win32/recentdocs.h"
#endif
#if __has_include("win32/dropfiles.h")
#include "win32/dropfiles.h"
#endif
#if __has_include("win32/com.h")
#include "win32/com.h"
#endif
#if __has_include("win32/ole.h")
#include "win32/ole.h"
#endif
#if __has_include("win32/shelllink.h")
#include "win32/shelllink.h"
#endif
#if __has_include("win32/shellnotify.h")
#include "win32/shellnotify.h"
#endif
#if __has_include("win32/shellchange.h")
#include "win32/shellchange.h"
#endif
#if __has_include("win32/shlwapi.h")
#include "win32/shlwapi.h"
#endif
#if __has_include("win32/testing.h")
#include "win32/testing.h"
#endif

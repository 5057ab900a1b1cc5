#pragma once
// Shell change notices: SHChangeNotify tells the windows registered with SHChangeNotifyRegister
// of the process what changed, as a posted message carrying the event and two item identifier
// lists (paths in this platform's form). The shell's own file operations notify too.
#include "win32/folderpicker.h"
#include "win32/types.h"

// Events.
#define SHCNE_RENAMEITEM 0x00000001L
#define SHCNE_CREATE 0x00000002L
#define SHCNE_DELETE 0x00000004L
#define SHCNE_MKDIR 0x00000008L
#define SHCNE_RMDIR 0x00000010L
#define SHCNE_MEDIAINSERTED 0x00000020L
#define SHCNE_MEDIAREMOVED 0x00000040L
#define SHCNE_DRIVEREMOVED 0x00000080L
#define SHCNE_DRIVEADD 0x00000100L
#define SHCNE_NETSHARE 0x00000200L
#define SHCNE_NETUNSHARE 0x00000400L
#define SHCNE_ATTRIBUTES 0x00000800L
#define SHCNE_UPDATEDIR 0x00001000L
#define SHCNE_UPDATEITEM 0x00002000L
#define SHCNE_SERVERDISCONNECT 0x00004000L
#define SHCNE_UPDATEIMAGE 0x00008000L
#define SHCNE_DRIVEADDGUI 0x00010000L
#define SHCNE_RENAMEFOLDER 0x00020000L
#define SHCNE_FREESPACE 0x00040000L
#define SHCNE_EXTENDED_EVENT 0x04000000L
#define SHCNE_ASSOCCHANGED 0x08000000L
#define SHCNE_DISKEVENTS 0x0002381FL
#define SHCNE_GLOBALEVENTS 0x0C0581E0L
#define SHCNE_ALLEVENTS 0x7FFFFFFFL
#define SHCNE_INTERRUPT 0x80000000L

// What the items of SHChangeNotify are.
#define SHCNF_IDLIST 0x0000
#define SHCNF_PATHA 0x0001
#define SHCNF_PRINTERA 0x0002
#define SHCNF_DWORD 0x0003
#define SHCNF_TYPE 0x00FF
#define SHCNF_FLUSH 0x1000
#define SHCNF_FLUSHNOWAIT 0x3000
#define SHCNF_NOTIFYRECURSIVE 0x10000
#define SHCNF_PATH SHCNF_PATHA
#define SHCNF_PRINTER SHCNF_PRINTERA

// Sources of a registration.
#define SHCNRF_InterruptLevel 0x0001
#define SHCNRF_ShellLevel 0x0002
#define SHCNRF_RecursiveInterrupt 0x1000
#define SHCNRF_NewDelivery 0x8000

typedef struct _SHChangeNotifyEntry {
    PCIDLIST_ABSOLUTE pidl; // null: everything
    BOOL fRecursive;
} SHChangeNotifyEntry;

// The item of SHCNF_DWORD notices.
#pragma pack(push, 1)
typedef struct _SHChangeDWORDAsIDList {
    USHORT cb;
    DWORD dwItem1;
    DWORD dwItem2;
    USHORT cbZero;
} SHChangeDWORDAsIDList;
#pragma pack(pop)

extern "C" {
// Posts wMsg to each registration that wants the event and watches one of the items (a watched
// folder sees itself and its direct content, and everything below it when recursive); with
// SHCNF_FLUSH the messages are sent instead and delivered before the call returns. Items are
// SHCNF_IDLIST lists, SHCNF_PATHA paths (Windows-style ones are mapped) or SHCNF_DWORD values.
MARVANE_API void WINAPI SHChangeNotify(LONG wEventId, UINT uFlags, LPCVOID dwItem1,
                                       LPCVOID dwItem2);
// A registration id (from 1), or 0 for a window that does not exist, no entries, or neither
// SHCNRF_ShellLevel nor SHCNRF_InterruptLevel. Notices are shell-level: a registration for
// interrupt-level ones alone gets none, as the file system itself is not watched.
// Without SHCNRF_NewDelivery, wParam points at the two lists and lParam is the event; they stay
// readable until the registration has 64 newer notices or ends. With it, wParam and lParam are
// for SHChangeNotification_Lock.
MARVANE_API ULONG WINAPI SHChangeNotifyRegister(HWND hwnd, int fSources, LONG fEvents, UINT wMsg,
                                                int cEntries, const SHChangeNotifyEntry* pshcne);
MARVANE_API BOOL WINAPI SHChangeNotifyDeregister(ULONG ulID);
// The lists and the event of a notice; the returned lock is given to
// SHChangeNotification_Unlock, which frees the notice. Null for an unknown notice.
MARVANE_API HANDLE WINAPI SHChangeNotification_Lock(HANDLE hChange, DWORD dwProcId,
                                                    PIDLIST_ABSOLUTE** pppidl, LONG* plEvent);
MARVANE_API BOOL WINAPI SHChangeNotification_Unlock(HANDLE hLock);
}

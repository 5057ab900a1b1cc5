#pragma once
// Drag and drop in the framework: COleDataObject wraps the data object of a drop, and a
// COleDropTarget registered for a window turns the drop-target calls into its overridables,
// with points in the window's client coordinates.
#include "framework/CCmdTarget.h"
#include "framework/CWnd.h"
#include "framework/Gdi.h"
#include "win32/ole.h"

class MARVANE_API COleDataObject {
public:
    COleDataObject() = default;
    ~COleDataObject();
    COleDataObject(const COleDataObject&) = delete;
    COleDataObject& operator=(const COleDataObject&) = delete;

    // Takes lpDataObject; with bAutoRelease, releases it in Release or the destructor.
    void Attach(LPDATAOBJECT lpDataObject, BOOL bAutoRelease = TRUE);
    LPDATAOBJECT Detach();
    void Release();
    LPDATAOBJECT GetIDataObject(BOOL bAddRef);

    // Whether the data comes in the format (global memory, content, unless lpFormatEtc says).
    BOOL IsDataAvailable(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc = nullptr);
    // A copy of the data in global memory that the caller frees, or null.
    HGLOBAL GetGlobalData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc = nullptr);
    BOOL GetData(CLIPFORMAT cfFormat, LPSTGMEDIUM lpStgMedium, LPFORMATETC lpFormatEtc = nullptr);

private:
    LPDATAOBJECT m_lpDataObject = nullptr;
    BOOL m_bAutoRelease = TRUE;
};

class MARVANE_API COleDropTarget : public CCmdTarget {
public:
    COleDropTarget();
    ~COleDropTarget() override;

    // Registers the target for the window (OleInitialize must have been called on the thread);
    // FALSE when it cannot, or when the target is already registered.
    BOOL Register(CWnd* pWnd);
    virtual void Revoke();

    // Overridables: the effect a drop here would have (default none), the drop itself (TRUE when
    // it took the data; default FALSE), and the pointer leaving.
    virtual DROPEFFECT OnDragEnter(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState,
                                   CPoint point);
    virtual DROPEFFECT OnDragOver(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState,
                                  CPoint point);
    virtual BOOL OnDrop(CWnd* pWnd, COleDataObject* pDataObject, DROPEFFECT dropEffect,
                        CPoint point);
    // Called first at a drop; (DROPEFFECT)-1 (the default) lets OnDrop handle it with
    // dropDefault, the effect of the last OnDragEnter or OnDragOver.
    virtual DROPEFFECT OnDropEx(CWnd* pWnd, COleDataObject* pDataObject, DROPEFFECT dropDefault,
                                DROPEFFECT dropList, CPoint point);
    virtual void OnDragLeave(CWnd* pWnd);

private:
    struct Site;
    friend struct Site;
    Site* m_site;
    HWND m_hWnd = nullptr;
    COleDataObject m_data;
    DROPEFFECT m_lastEffect = DROPEFFECT_NONE;
};

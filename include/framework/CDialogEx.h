#pragma once
// A dialog with its own background: a solid colour and/or a bitmap drawn tiled or in a corner.
// Static texts and buttons on such a background are drawn transparently over it.
#include "framework/CDialog.h"

class MARVANE_API CDialogEx : public CDialog {
    DECLARE_DYNAMIC(CDialogEx)
public:
    enum BackgroundLocation {
        BACKGR_TILE,
        BACKGR_TOPLEFT,
        BACKGR_TOPRIGHT,
        BACKGR_BOTTOMLEFT,
        BACKGR_BOTTOMRIGHT,
    };

    CDialogEx();
    explicit CDialogEx(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    explicit CDialogEx(LPCSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
    ~CDialogEx() override;

    void SetBackgroundColor(COLORREF color, BOOL bRepaint = TRUE);
    // The dialog takes the bitmap; it deletes it when bAutoDestroy is set.
    void SetBackgroundImage(HBITMAP hBitmap, BackgroundLocation location = BACKGR_TILE,
                            BOOL bAutoDestroy = TRUE, BOOL bRepaint = TRUE);
    // A bitmap resource of the current resource module; FALSE when it cannot be loaded.
    BOOL SetBackgroundImage(UINT uiBmpResId, BackgroundLocation location = BACKGR_TILE,
                            BOOL bRepaint = TRUE);

protected:
    BOOL OnEraseBkgnd(CDC* pDC);
    HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);

    CBrush m_brBkgr;
    HBITMAP m_hBkgrBitmap;
    CSize m_sizeBkgrBitmap;
    BackgroundLocation m_BkgrLocation;
    BOOL m_bAutoDestroyBmp;

    DECLARE_MESSAGE_MAP()

private:
    void ReleaseImage();
};

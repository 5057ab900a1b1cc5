#pragma once
// A group box whose caption is replaced by the bitmap resource with the control's identifier,
// when there is one.
#include "framework/Controls.h"

class MARVANE_API CGroupBox : public CButton {
public:
    // Attaches to the parent's child control nID (when pParent is not null) and loads bitmap nID
    // from the current resource module.
    CGroupBox(UINT nID, CWnd* pParent);
    ~CGroupBox() override;
    CGroupBox(const CGroupBox&) = delete;
    CGroupBox& operator=(const CGroupBox&) = delete;

protected:
    void OnPaint();

    bool m_bBitmapCharge;
    CBitmap m_Bitmap;

    DECLARE_MESSAGE_MAP()
};

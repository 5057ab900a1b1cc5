#pragma once
// A node of the folder tree: the text shown, the folder's path (or a place's name) and the
// images of the item while collapsed and expanded.
#include "framework/CString.h"

class MARVANE_API CFolder {
public:
    CFolder();
    CFolder(CString sName, CString sPath, int nImage, int nExpandedImage);
    CFolder(const CFolder& other);
    CFolder& operator=(const CFolder& other);
    virtual ~CFolder();

    int m_nImage;         // collapsed (and selected)
    int m_nExpandedImage; // expanded
    CString m_sName;
    CString m_sPath;
};

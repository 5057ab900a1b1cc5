// Folder tree nodes.
#include "CFolder.h"

CFolder::CFolder() : m_nImage(0), m_nExpandedImage(0) {}

CFolder::CFolder(CString sName, CString sPath, int nImage, int nExpandedImage)
    : m_nImage(nImage), m_nExpandedImage(nExpandedImage), m_sName(sName), m_sPath(sPath) {}

CFolder::CFolder(const CFolder& other) = default;

CFolder& CFolder::operator=(const CFolder& other) = default;

CFolder::~CFolder() = default;

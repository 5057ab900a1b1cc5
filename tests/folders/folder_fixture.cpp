/*
 * Routes message WM_USER + 102, received by CPickDialog, to its handler OnPicked.
 */
#include "folder_fixture.h"

namespace folders_test {

BEGIN_MESSAGE_MAP(CPickDialog, CDialog)
ON_MESSAGE(WM_USER + 102, OnPicked)
END_MESSAGE_MAP()

} // namespace folders_test

#pragma once
// The library's application object.
#include "framework/CWinApp.h"

class MARVANE_API CMarvaneApp : public CWinApp {
    DECLARE_DYNAMIC(CMarvaneApp)
public:
    CMarvaneApp();
    ~CMarvaneApp() override;
};

/*
 * Builds the application object, passing null to its CWinApp base.
 */
#include "CMarvaneApp.h"

IMPLEMENT_DYNAMIC(CMarvaneApp, CWinApp)

CMarvaneApp::CMarvaneApp() : CWinApp(nullptr) {}

CMarvaneApp::~CMarvaneApp() = default;

#pragma once
// Dialogs with a background colour or image.
#include "afxwin.h"
#include "framework/CDialogEx.h"

#pragma once
// Shell services: notification-area icons, shortcuts and file operations.
#include "windows.h"
#include "win32/shellnotify.h"
#include "win32/shellfileop.h"

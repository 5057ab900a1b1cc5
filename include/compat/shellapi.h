#pragma once
// Shell services: notification-area icons and shortcuts.
#include "windows.h"
#include "win32/shellnotify.h"

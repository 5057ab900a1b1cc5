#pragma once
// Shell folders, the shell's name space and the shell-link component.
#include "windows.h"
#include "win32/com.h"
#include "win32/shell.h"
#include "win32/shelllink.h"
#include "win32/shellfolder.h"
#include "win32/shellchange.h"

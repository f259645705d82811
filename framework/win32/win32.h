// The Windows API for the back end's files; included before any framework
// header, whose own declarations of the system's types then stand aside.
//
// The API's generic names (MessageBox, SendMessage, ...) are macros that would
// rename the framework's methods of the same names in these files only, so they
// are undone here: the back end calls the ANSI forms by their own names.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <commctrl.h>
#include <richedit.h>
#include <shellapi.h>

#undef AppendMenu
#undef DefWindowProc
#undef DrawIcon
#undef FindNextFile
#undef GetClassName
#undef LoadIcon
#undef MessageBox
#undef SendMessage
#undef SetDlgItemText

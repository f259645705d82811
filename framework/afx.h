// Types and constants shared by the program and every back end. The values are
// the Windows API's own, so the Win32 back end passes them through unchanged;
// the guards let <windows.h> come first.
#pragma once

typedef int BOOL;
typedef unsigned int UINT;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#ifndef SB_HORZ
#define SB_HORZ 0
#endif

#ifndef MB_OK
#define MB_OK 0x00000000
#define MB_OKCANCEL 0x00000001
#endif

#ifndef IDOK
#define IDOK 1
#define IDCANCEL 2
#endif

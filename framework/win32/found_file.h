// How the Windows batch reader reaches the entries that the file search kept
// (CFoundFile): internal to framework/win32.
#pragma once

#include "framework/file_find.h"

// The entry's path in the long-path form, as the system is asked for it; null
// with *pnError set when no path can name it.
const wchar_t* FoundRoute(const CFoundFile& file, int* pnError);

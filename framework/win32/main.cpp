#include "framework/win32/win32.h"

#include "framework/win32/entry.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR lpCmdLine, int)
{
    return AfxWinMain(lpCmdLine);
}

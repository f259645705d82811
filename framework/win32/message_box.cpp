#include "framework/win32/message_box.h"

#include "framework/backend.h"

#include <cstring>

namespace
{
// The system's box disables its owner while it is up. A zero timer fires once the
// box's own loop runs, after that: the owner is enabled again then, and takes
// the user's input beside the box.
thread_local HWND t_hOwnerToEnable = nullptr;

void CALLBACK EnableOwner(HWND, UINT, UINT_PTR nTimer, DWORD)
{
    KillTimer(nullptr, nTimer);
    if (t_hOwnerToEnable)
        EnableWindow(t_hOwnerToEnable, TRUE);
    t_hOwnerToEnable = nullptr;
}

void EnableOwnerOnceShown(HWND hOwner)
{
    t_hOwnerToEnable = hOwner;
    SetTimer(nullptr, 0, 0, EnableOwner);
}

BOOL CALLBACK EndOwnedBox(HWND hWnd, LPARAM lParam)
{
    char szClass[8] = {};
    if (GetWindow(hWnd, GW_OWNER) == reinterpret_cast<HWND>(lParam) &&
        GetClassNameA(hWnd, szClass, sizeof szClass) && strcmp(szClass, "#32770") == 0)
        ::EndDialog(hWnd, 0);
    return TRUE;
}
} // namespace

int ShowMessageBox(HWND hOwner, const char* pszText, const char* pszCaption, UINT nType,
                   bool bOwnerUsable)
{
    if (bOwnerUsable)
        EnableOwnerOnceShown(hOwner);
    return MessageBoxA(hOwner, pszText, pszCaption, nType);
}

void backend::EndOwnedBoxes(HWND hOwner)
{
    EnumThreadWindows(GetCurrentThreadId(), EndOwnedBox, reinterpret_cast<LPARAM>(hOwner));
}

#include "framework/win32/message_box.h"

#include "framework/backend.h"
#include "framework/win32/entry.h"

#include <cstring>
#include <utility>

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

// The box's own loop runs the thread's messages while it is up, so the usable
// owner's keys would reach its controls raw: Esc, Enter and the dialog keys would do
// nothing there. The loop hands each message to the dialog-box filter first, where
// the owner's go through the owner's dialog handling, as in the owner's own loop.
thread_local HWND t_hUsableOwner = nullptr;
thread_local bool t_bFiltering = false; // the owner's handling calls the filter too

LRESULT CALLBACK FilterOwnerMessage(int nCode, WPARAM wParam, LPARAM lParam)
{
    MSG* pMsg = reinterpret_cast<MSG*>(lParam);
    if (nCode == MSGF_DIALOGBOX && !t_bFiltering && t_hUsableOwner &&
        (pMsg->hwnd == t_hUsableOwner || IsChild(t_hUsableOwner, pMsg->hwnd)))
    {
        t_bFiltering = true;
        const BOOL bHandled = IsDialogMessageA(t_hUsableOwner, pMsg);
        t_bFiltering = false;
        if (bHandled)
            return TRUE;
    }
    return CallNextHookEx(nullptr, nCode, wParam, lParam);
}

int ShowOwnerUsable(HWND hOwner, const char* pszText, const char* pszCaption, UINT nType)
{
    EnableOwnerOnceShown(hOwner);
    const HWND hOuterOwner = std::exchange(t_hUsableOwner, hOwner);
    HHOOK hFilter =
        SetWindowsHookExA(WH_MSGFILTER, FilterOwnerMessage, nullptr, GetCurrentThreadId());
    const int nResult = MessageBoxA(hOwner, pszText, pszCaption, nType);
    if (hFilter)
        UnhookWindowsHookEx(hFilter);
    t_hUsableOwner = hOuterOwner;
    return nResult;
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
        return ShowOwnerUsable(hOwner, pszText, pszCaption, nType);
    return MessageBoxA(hOwner, pszText, pszCaption, nType);
}

void backend::EndOwnedBoxes(HWND hOwner)
{
    EndProgramWith(hOwner); // the boxes go with the process
    EnumThreadWindows(GetCurrentThreadId(), EndOwnedBox, reinterpret_cast<LPARAM>(hOwner));
}

#include "framework/win32/win32.h"

#include "framework/app.h"
#include "framework/backend.h"
#include "framework/controls.h"
#include "framework/win32/dialog_window.h"
#include "framework/win32/entry.h"

#include <algorithm>

namespace
{
// As the class library places a modal dialog: over its owner when that is shown
// and not minimised, or else on the work area of the main window's screen; kept
// within that screen's work area.
void CenterWindow(HWND hWnd)
{
    HWND hOwner = GetWindow(hWnd, GW_OWNER);
    if (hOwner && (!IsWindowVisible(hOwner) || IsIconic(hOwner)))
        hOwner = nullptr;
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    RECT center;
    if (hOwner)
    {
        GetWindowRect(hOwner, &center);
        GetMonitorInfoA(MonitorFromWindow(hOwner, MONITOR_DEFAULTTONEAREST), &monitor);
    }
    else
    {
        const CWnd* pMain = AfxGetApp() ? AfxGetApp()->m_pMainWnd : nullptr;
        GetMonitorInfoA(
            MonitorFromWindow(pMain ? pMain->m_hWnd : nullptr, MONITOR_DEFAULTTOPRIMARY), &monitor);
        center = monitor.rcWork;
    }
    const RECT& area = monitor.rcWork;
    RECT window;
    GetWindowRect(hWnd, &window);
    const int nWidth = window.right - window.left;
    const int nHeight = window.bottom - window.top;
    int x = (center.left + center.right) / 2 - nWidth / 2;
    int y = (center.top + center.bottom) / 2 - nHeight / 2;
    x = std::max(std::min(x, static_cast<int>(area.right) - nWidth), static_cast<int>(area.left));
    y = std::max(std::min(y, static_cast<int>(area.bottom) - nHeight), static_cast<int>(area.top));
    SetWindowPos(hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Unless its initialisation moved or showed it: the template's own position, the
// screen's corner, is no choice of ours.
void CenterUnlessPlaced(HWND hWnd, const RECT& before)
{
    RECT after;
    GetWindowRect(hWnd, &after);
    if (after.left == before.left && after.top == before.top &&
        !(GetWindowLongA(hWnd, GWL_STYLE) & (WS_VISIBLE | WS_CHILD)))
        CenterWindow(hWnd);
}
} // namespace

INT_PTR backend::RunModalDialog(CWnd* pDialog, UINT nIDTemplate, HWND hOwner,
                                const DialogCreated& fnCreated)
{
    DialogWindow window(pDialog);
    struct Start
    {
        DialogWindow* pWindow;
        const DialogCreated* pfnCreated;
    } start = {&window, &fnCreated};

    // The system's dialog procedure sees only the first message: from then on
    // the window's own procedure hands everything to the message map.
    auto dialogProc = [](HWND hDialog, UINT message, WPARAM, LPARAM lParam) -> INT_PTR
    {
        if (message != WM_INITDIALOG)
            return FALSE;
        auto* pStart = reinterpret_cast<Start*>(lParam);
        pStart->pWindow->Attach(hDialog);
        RECT before;
        ::GetWindowRect(hDialog, &before);
        const BOOL bFocusDefault =
            (*pStart->pfnCreated)(hDialog, pStart->pWindow->Controls(), pStart->pWindow);
        CenterUnlessPlaced(hDialog, before);
        return bFocusDefault;
    };
    return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(nIDTemplate), hOwner,
                           dialogProc, reinterpret_cast<LPARAM>(&start));
}

void backend::EndModalDialog(HWND hDialog, int nResult)
{
    EndProgramWith(hDialog);
    ::EndDialog(hDialog, nResult);
}

HWND backend::FindDialogControl(HWND hDialog, int nID)
{
    return GetDlgItem(hDialog, nID);
}

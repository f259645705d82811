#include "framework/win32/dialog_window.h"

#include "framework/batched_ops.h"
#include "framework/controls.h"

#include <algorithm>

namespace
{
const char kProperty[] = "Kelo.DialogWindow";
// Posted by other threads when they have queued operations.
const UINT kApplyMessage = WM_APP + 0x4B;
const UINT_PTR kApplyTimer = 0x4B4D;
// Queued operations are applied at most once a frame, so that a fast worker's
// thousands of lines reach the controls as a few coalesced operations.
const ULONGLONG kFrameMilliseconds = 16;
// A pass that costs more than half a frame (under Wine a rich edit repaints on
// each insertion and spends a tenth of a millisecond or more a line) stretches
// the frame to twice its cost: the window applies at most half its time, and
// fewer repaints carry more lines each. Up to this, so that the pane still
// catches up ten times a second and a pass stays short.
const ULONGLONG kLongestFrameMilliseconds = 100;
} // namespace

DialogWindow::DialogWindow(CWnd* pDialog, BatchedOps* pChannel)
    : m_pDialog(pDialog), m_pChannel(pChannel)
{
}

DialogWindow::~DialogWindow()
{
    Detach();
}

void DialogWindow::Attach(HWND hDialog)
{
    m_hWnd = hDialog;
    m_pDialog->m_hWnd = hDialog;
    SetPropA(hDialog, kProperty, this);
    m_pfnDialogProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(hDialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProc)));
    m_pControls = std::make_unique<ControlOps>(hDialog);
    m_pChannel->Attach(m_pControls.get(), [this] { Wake(); });
}

void DialogWindow::Detach()
{
    if (!m_hWnd)
        return;
    // Nothing more reaches the controls, and nobody waits on a window that is gone.
    m_pChannel->Close();
    if (m_bApplyTimer)
        KillTimer(m_hWnd, kApplyTimer);
    SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnDialogProc));
    RemovePropA(m_hWnd, kProperty);
    m_pDialog->m_hWnd = nullptr;
    m_hWnd = nullptr;
}

DialogWindow* DialogWindow::FromHandle(HWND hWnd)
{
    if (!hWnd)
        return nullptr;
    if (auto* pWindow = static_cast<DialogWindow*>(GetPropA(hWnd, kProperty)))
        return pWindow;
    HWND hParent = GetParent(hWnd);
    return hParent ? static_cast<DialogWindow*>(GetPropA(hParent, kProperty)) : nullptr;
}

void DialogWindow::DrainChannel()
{
    m_pChannel->ApplyPending();
}

LRESULT DialogWindow::DefaultProcessing(UINT message, WPARAM wParam, LPARAM lParam)
{
    return CallWindowProcA(m_pfnDialogProc, m_hWnd, message, wParam, lParam);
}

CMenu* DialogWindow::SystemMenu(BOOL bRevert)
{
    m_systemMenu.m_hMenu = GetSystemMenu(m_hWnd, bRevert);
    return m_systemMenu.m_hMenu ? &m_systemMenu : nullptr;
}

void DialogWindow::Wake()
{
    // Posted, never sent: the caller must not wait for the window thread.
    PostMessageA(m_hWnd, kApplyMessage, 0, 0);
}

void DialogWindow::ApplySoon()
{
    const ULONGLONG nNow = GetTickCount64();
    if (nNow >= m_nApplyDue)
        Apply();
    else if (!m_bApplyTimer)
        m_bApplyTimer =
            SetTimer(m_hWnd, kApplyTimer, static_cast<UINT>(m_nApplyDue - nNow), nullptr) != 0;
}

void DialogWindow::Apply()
{
    const ULONGLONG nStart = GetTickCount64();
    // Set before the pass too: a box's message loop may call back in meanwhile.
    m_nApplyDue = nStart + kFrameMilliseconds;
    m_pChannel->ApplyPending();
    const ULONGLONG nCost = GetTickCount64() - nStart;
    m_nApplyDue = nStart + std::clamp(2 * nCost, kFrameMilliseconds, kLongestFrameMilliseconds);
}

LRESULT CALLBACK DialogWindow::WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* pWindow = static_cast<DialogWindow*>(GetPropA(hWnd, kProperty));
    switch (message)
    {
    case kApplyMessage:
        pWindow->ApplySoon();
        return 0;
    case WM_TIMER:
        if (wParam != kApplyTimer)
            break;
        KillTimer(hWnd, kApplyTimer);
        pWindow->m_bApplyTimer = false;
        pWindow->Apply();
        return 0;
    case WM_NCDESTROY:
    {
        const WNDPROC pfnDialogProc = pWindow->m_pfnDialogProc;
        pWindow->Detach();
        return CallWindowProcA(pfnDialogProc, hWnd, message, wParam, lParam);
    }
    }
    return pWindow->m_pDialog->WindowProc(message, wParam, lParam);
}

/*
 * Routes a dialog's messages through its DialogWindow. Attach stores the object as a window
 * property and puts WindowProc before the dialog's own procedure, so messages reach the CWnd
 * first, and DefaultWindowProc hands them on to the saved procedure. Work given to Post or
 * StartTimer arrives as messages too, and so runs on the window's thread. Detach undoes all this.
 */
#include "framework/win32/dialog_window.h"

#include "framework/backend.h"
#include "framework/controls.h"

#include <utility>

namespace
{
const char kProperty[] = "Kelo.DialogWindow";
// Posted with a call for the window thread; lParam owns it.
const UINT kCallMessage = WM_APP + 0x4B;
const UINT_PTR kTimer = 0x4B4D;

using Call = std::function<void()>;
} // namespace

DialogWindow::DialogWindow(CWnd* pDialog) : m_pDialog(pDialog) {}

DialogWindow::~DialogWindow()
{
    Detach();
}

void DialogWindow::Attach(HWND hDialog)
{
    m_hWnd = hDialog;
    // WindowProc reads this property for every message, so it is set before the procedure is
    // swapped.
    SetPropA(hDialog, kProperty, this);
    m_pfnDialogProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(hDialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProc)));
    m_pControls = std::make_unique<ControlOps>(hDialog);
}

void DialogWindow::Detach()
{
    // Both WM_NCDESTROY and the destructor come here; whichever is second finds no handle and does
    // nothing.
    if (!m_hWnd)
        return;
    // The dialog has closed its channel: nothing more is posted or timed.
    KillTimer(m_hWnd, kTimer);
    m_fnTimer = nullptr;
    // Calls still posted would find no window: they are dropped here.
    MSG msg;
    while (PeekMessageA(&msg, m_hWnd, kCallMessage, kCallMessage, PM_REMOVE))
        delete reinterpret_cast<Call*>(msg.lParam);
    SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnDialogProc));
    RemovePropA(m_hWnd, kProperty);
    m_hWnd = nullptr;
}

DialogWindow* DialogWindow::FromHandle(HWND hWnd)
{
    if (!hWnd)
        return nullptr;
    if (auto* pWindow = static_cast<DialogWindow*>(GetPropA(hWnd, kProperty)))
        return pWindow;
    // Only one level up is tried: a window nested inside a control gets null.
    HWND hParent = GetParent(hWnd);
    return hParent ? static_cast<DialogWindow*>(GetPropA(hParent, kProperty)) : nullptr;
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

void DialogWindow::Post(std::function<void()> fn)
{
    // Posted, never sent: the caller must not wait for the window thread.
    auto* pCall = new Call(std::move(fn));
    // Once posted, the call belongs to the message, and WindowProc or Detach frees it; if posting
    // fails, it is dropped without running.
    if (!PostMessageA(m_hWnd, kCallMessage, 0, reinterpret_cast<LPARAM>(pCall)))
        delete pCall;
}

void DialogWindow::StartTimer(int nMilliseconds, std::function<void()> fn)
{
    // There is one slot and one timer id, so a second start replaces the first function and its
    // delay.
    m_fnTimer = std::move(fn);
    SetTimer(m_hWnd, kTimer, static_cast<UINT>(nMilliseconds), nullptr);
}

LRESULT CALLBACK DialogWindow::WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* pWindow = static_cast<DialogWindow*>(GetPropA(hWnd, kProperty));
    switch (message)
    {
    case kCallMessage:
    {
        std::unique_ptr<Call> pCall(reinterpret_cast<Call*>(lParam));
        (*pCall)();
        return 0;
    }
    case WM_TIMER:
        if (wParam != kTimer)
            break;
        // A system timer repeats, so it is stopped to fire once. The member is emptied before the
        // call, so a function that starts the timer again keeps its new one.
        KillTimer(hWnd, kTimer);
        if (pWindow->m_fnTimer)
            std::exchange(pWindow->m_fnTimer, nullptr)();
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

LRESULT backend::DefaultWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    DialogWindow* pWindow = DialogWindow::FromHandle(hWnd);
    // FromHandle also finds the dialog for one of its controls, so the handles are compared.
    if (pWindow && pWindow->Handle() == hWnd)
        return pWindow->DefaultProcessing(message, wParam, lParam);
    // A control has no message map of its own here: the message goes to it.
    return SendMessageA(hWnd, message, wParam, lParam);
}

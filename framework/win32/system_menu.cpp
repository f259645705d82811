#include "framework/win32/win32.h"

#include "framework/controls.h"
#include "framework/gdi.h"
#include "framework/win32/dialog_window.h"

// The system menu is the system's own; the dialog's window keeps its wrapper.

CMenu* CWnd::GetSystemMenu(BOOL bRevert) const
{
    DialogWindow* pWindow = DialogWindow::FromHandle(m_hWnd);
    return pWindow && pWindow->Handle() == m_hWnd ? pWindow->SystemMenu(bRevert) : nullptr;
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, const char* pszNewItem)
{
    return AppendMenuA(m_hMenu, nFlags, nIDNewItem, pszNewItem);
}

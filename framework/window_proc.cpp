#include "framework/backend.h"
#include "framework/controls.h"

// Apart from the channel operations, because the default processing belongs to
// the back end: a program without a window links none of this.

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    const CurrentMessage current = {message, wParam, lParam};
    const CurrentMessage* pOuter = m_pCurrentMessage;
    m_pCurrentMessage = &current;
    LRESULT lResult = 0;
    if (!OnWndMsg(message, wParam, lParam, &lResult))
        lResult = backend::DefaultWindowProc(m_hWnd, message, wParam, lParam);
    m_pCurrentMessage = pOuter;
    return lResult;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return WindowProc(message, wParam, lParam);
}

LRESULT CWnd::Default()
{
    if (!m_pCurrentMessage)
        return 0;
    return backend::DefaultWindowProc(m_hWnd, m_pCurrentMessage->message, m_pCurrentMessage->wParam,
                                      m_pCurrentMessage->lParam);
}

void CWnd::OnSysCommand(UINT, LPARAM)
{
    Default();
}

void CWnd::OnPaint()
{
    Default();
}

void CWnd::OnSize(UINT, int, int)
{
    Default();
}

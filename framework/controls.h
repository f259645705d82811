// Wrappers for windows: a dialog and its controls.
//
// A wrapper reaches its window in two ways. The operations that the worker
// performs (text, selection, progress, message boxes) go as WindowOp values to
// the dialog's channel, named by the control's id, and may be called from any
// thread the channel allows; a wrapper bound with Bind alone has only these.
// Everything else acts on the window itself (m_hWnd) and belongs to the window's
// thread, which sees the controls as the channel's last pass left them. A
// wrapper owns nothing: several may name one control.
#pragma once

#include "framework/message_map.h"
#include "framework/window_op_target.h"

#include <string>

class CFont;
class CMenu;

class CWnd : public CCmdTarget
{
public:
    // For the channel operations only.
    void Bind(WindowOpTarget* pOps, int nID);

    // Any thread (through the channel).
    void SetScrollPos(int nBar, int nPos, BOOL bRedraw = TRUE);
    int MessageBox(const char* pszText, const char* pszCaption = nullptr, UINT nType = MB_OK);
    // The window's message map gets message on the window thread, with wParam
    // and a pointer to data as lParam, once what was asked before it is done.
    // Returns at once. The dialog itself only (nID 0).
    void Notify(UINT message, WPARAM wParam, const std::string& data);

    // Window thread.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    void GetClientRect(RECT* pRect) const;
    void GetWindowRect(RECT* pRect) const; // screen coordinates
    void ScreenToClient(RECT* pRect) const;
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
    void InvalidateRect(const RECT* pRect, BOOL bErase = TRUE);
    BOOL IsIconic() const;
    HICON SetIcon(HICON hIcon, BOOL bBigIcon);
    CMenu* GetSystemMenu(BOOL bRevert) const;
    void SetDlgItemText(int nID, const char* pszText);
    // A null font, or one never created, leaves the window's font as it is.
    void SetFont(CFont* pFont, BOOL bRedraw = TRUE);

    // The back end hands every message for the window here: the message map
    // first, then the default processing.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_hWnd = nullptr;

protected:
    // The message being handled, with its parameters, to the default processing.
    LRESULT Default();
    // Handlers that the program's tables may name; by themselves they only do
    // the default processing.
    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    void OnSize(UINT nType, int cx, int cy);

    WindowOpTarget* m_pOps = nullptr;
    int m_nID = 0;

private:
    struct CurrentMessage
    {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    const CurrentMessage* m_pCurrentMessage = nullptr;
};

class CEdit : public CWnd
{
public:
    void SetSel(int nStartChar, int nEndChar);
    void ScrollCaret();
    void ReplaceSel(const char* pszNewText, BOOL bCanUndo = FALSE);
};

class CRichEditCtrl : public CWnd
{
public:
    // Any thread (through the channel).
    void SetSel(long nStartChar, long nEndChar);
    void ReplaceSel(const char* pszNewText, BOOL bCanUndo = FALSE);

    // Window thread.
    std::string GetSelText() const; // empty when nothing is selected
    void GetSel(long& nStartChar, long& nEndChar) const;
    void Copy(); // the selection to the clipboard
    COLORREF SetBackgroundColor(BOOL bSysColor, COLORREF cr);
    // The most characters the pane holds; a pane without a limit of its own ignores it.
    void LimitText(long nChars);
    // Line nLine (0 the first) drawn in the colour cr; its text, the user's
    // selection and the view stay as they were.
    void MarkLine(long nLine, COLORREF cr);
};

class CButton : public CWnd
{
};

class CProgressCtrl : public CWnd
{
public:
    void SetRange(int nLower, int nUpper);
    void SetPos(int nPos);
};

// What the back end keeps for a dialog window while it runs: the window
// procedure that hands every message to the dialog's message map, the
// operations on its controls, the system menu's wrapper, and the channel's way
// onto the window thread.
#pragma once

#include "framework/win32/win32.h"

#include "framework/gdi.h"
#include "framework/win32/control_ops.h"
#include "framework/window_channel.h"

#include <functional>
#include <memory>

class CWnd;

class DialogWindow : public WindowThread
{
public:
    explicit DialogWindow(CWnd* pDialog);
    ~DialogWindow() override;
    DialogWindow(const DialogWindow&) = delete;
    DialogWindow& operator=(const DialogWindow&) = delete;

    // During WM_INITDIALOG: from now on every message goes to the dialog's
    // message map.
    void Attach(HWND hDialog);
    // Once attached: the operations on the dialog's controls.
    WindowOpTarget* Controls() const { return m_pControls.get(); }

    // The dialog that hWnd is, or that the control hWnd belongs to; null for
    // any other window.
    static DialogWindow* FromHandle(HWND hWnd);
    HWND Handle() const { return m_hWnd; }

    void Post(std::function<void()> fn) override;
    void StartTimer(int nMilliseconds, std::function<void()> fn) override;
    // The dialog's standard processing of a message, bypassing the message map.
    LRESULT DefaultProcessing(UINT message, WPARAM wParam, LPARAM lParam);
    CMenu* SystemMenu(BOOL bRevert);

private:
    static LRESULT CALLBACK WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    void Detach();

    CWnd* const m_pDialog;
    HWND m_hWnd = nullptr;
    WNDPROC m_pfnDialogProc = nullptr;
    std::unique_ptr<ControlOps> m_pControls;
    CMenu m_systemMenu;
    std::function<void()> m_fnTimer;
};

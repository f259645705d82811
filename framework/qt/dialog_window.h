// What the back end keeps for a dialog window while it runs: a QDialog holding
// the template's controls at the template's positions, a handle for each, and
// the system menu. It turns Qt's events into the messages that the dialog's
// tables handle, and is the channel's way onto the window thread.
#pragma once

#include "framework/afx.h"
#include "framework/gdi.h"
#include "framework/qt/handles.h"
#include "framework/window_channel.h"

#include <QDialog>
#include <QTimer>

#include <deque>
#include <functional>
#include <map>

class CWnd;
struct DLGTEMPLATEEX;

class DialogWindow : public QDialog, public WindowThread
{
public:
    DialogWindow(CWnd* pDialog, const DLGTEMPLATEEX& dialogTemplate, QWidget* pOwner);
    DialogWindow(const DialogWindow&) = delete;
    DialogWindow& operator=(const DialogWindow&) = delete;

    HWND Handle() { return &m_handle; }
    // The first control with this id; null when there is none.
    HWND ControlHandle(int nID) const;
    QWidget* Control(int nID) const { return WidgetOf(ControlHandle(nID)); }

    void Post(std::function<void()> fn) override;
    void StartTimer(int nMilliseconds, std::function<void()> fn) override;

    // The message to the dialog's tables, as the system would send it.
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam);
    // The processing that a message gets when the program's tables leave it.
    LRESULT DefaultProcessing(UINT message, WPARAM wParam, LPARAM lParam);

protected:
    void closeEvent(QCloseEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;
    void contextMenuEvent(QContextMenuEvent* pEvent) override;
    void dragEnterEvent(QDragEnterEvent* pEvent) override;
    void dragMoveEvent(QDragMoveEvent* pEvent) override;
    void dropEvent(QDropEvent* pEvent) override;

private:
    void CreateControls(const DLGTEMPLATEEX& dialogTemplate, const QFont& font);
    void SendCommand(int nID, int nCode, HWND hControl);
    void SendSize();
    // The program's minimum tracking size, asked for afresh (it covers the frame).
    void UpdateMinimumSize();
    // At the point given, or else at the window's top-left corner.
    void PopUpSystemMenu(const QPoint* pGlobalPos = nullptr);

    CWnd* const m_pDialog;
    const bool m_bResizable;
    HWND__ m_handle;
    std::deque<HWND__> m_controlHandles; // one for each control, in the template's order
    std::map<int, HWND> m_controls;      // the first control of each id
    HMENU__ m_systemMenuItems;
    CMenu m_systemMenu;
    QPaintEvent* m_pPaintEvent = nullptr;
    QTimer m_timer;
    std::function<void()> m_fnTimer;
};

// What the back end keeps for a dialog window while it runs: a QDialog holding
// the template's controls (template_widgets.h), a handle for each, the system
// menu (system_menu.h) and the channel's way onto the window thread
// (widget_thread.h). Its own job is to turn Qt's events into the messages
// that the dialog's tables handle.
#pragma once

#include "framework/afx.h"
#include "framework/gdi.h"
#include "framework/qt/handles.h"
#include "framework/qt/widget_thread.h"

#include <QDialog>

#include <deque>
#include <map>

class CWnd;
struct DLGTEMPLATEEX;

class DialogWindow : public QDialog
{
public:
    DialogWindow(CWnd* pDialog, const DLGTEMPLATEEX& dialogTemplate, QWidget* pOwner);
    DialogWindow(const DialogWindow&) = delete;
    DialogWindow& operator=(const DialogWindow&) = delete;

    HWND Handle() { return &m_handle; }
    // The first control with this id; null when there is none.
    HWND ControlHandle(int nID) const;
    QWidget* Control(int nID) const { return WidgetOf(ControlHandle(nID)); }

    WindowThread* Thread() { return &m_thread; }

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
    WidgetThread m_thread;
};

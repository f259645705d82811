// The window of a CDialog: a QDialog holding the template's controls at the
// template's positions. It turns Qt's events into the messages that the
// dialog's tables handle, and is the channel's way onto the window thread.
#pragma once

#include "framework/afx.h"
#include "framework/batched_ops.h"
#include "framework/gdi.h"

#include <QDialog>
#include <QTimer>

#include <functional>
#include <map>
#include <string>
#include <vector>

class CWnd;
struct DLGTEMPLATEEX;

// The items that the program appends to a window's system menu.
struct SystemMenuItems
{
    struct Item
    {
        UINT nFlags;
        UINT_PTR nID;
        std::string text;
    };
    std::vector<Item> items;
};

class DialogWidget : public QDialog, public WindowThread
{
public:
    DialogWidget(CWnd* pDialog, const DLGTEMPLATEEX& dialogTemplate, QWidget* pOwner);

    static DialogWidget* FromHandle(HWND hWnd);
    static QWidget* WidgetFromHandle(HWND hWnd) { return reinterpret_cast<QWidget*>(hWnd); }
    static HWND ToHandle(QWidget* pWidget) { return reinterpret_cast<HWND>(pWidget); }

    // The first control with this id; null when there is none.
    QWidget* Control(int nID) const;
    CMenu* SystemMenu() { return &m_systemMenu; }

    void Post(std::function<void()> fn) override;
    void StartTimer(int nMilliseconds, std::function<void()> fn) override;

    // The processing that a message gets when the program's tables leave it.
    LRESULT DefaultProcessing(UINT message, WPARAM wParam, LPARAM lParam);
    // The program's minimum tracking size, asked for afresh (it covers the frame).
    void UpdateMinimumSize();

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
    void SendCommand(int nID, int nCode, QWidget* pControl);
    void SendSize();
    void ShowSystemMenu(const QPoint& globalPos);

    CWnd* const m_pDialog;
    const bool m_bResizable;
    const bool m_bMinimizeBox;
    const bool m_bMaximizeBox;
    std::map<int, QWidget*> m_controls;
    SystemMenuItems m_systemMenuItems;
    CMenu m_systemMenu;
    QPaintEvent* m_pPaintEvent = nullptr;
    QTimer m_timer;
    std::function<void()> m_fnTimer;
};

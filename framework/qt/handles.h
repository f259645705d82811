// What the opaque handles of framework/afx.h stand for on this back end: each
// kind is a small struct of its own, defined here, and reached through Checked.
// Handles travel as integers too (a message's WPARAM or LPARAM), so a handle
// taken for another kind is stopped where it is used, not left to do harm
// elsewhere. Window thread only.
#pragma once

#include "framework/afx.h"

#include <QFont>
#include <QIcon>
#include <QPainter>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

class CMenu;
class DialogWindow;

// A dialog or one of its controls. The dialog's window (framework/qt/dialog_window.h)
// keeps them while it runs.
struct HWND__
{
    static constexpr std::uint32_t kTag = 0x444E5748; // "HWND"
    std::uint32_t nTag = kTag;
    QWidget* pWidget = nullptr;
    DialogWindow* pDialog = nullptr; // the dialog this is; null for a control
    CMenu* pSystemMenu = nullptr;    // a dialog whose frame has one
};

// A dialog's system menu (framework/qt/system_menu.h), kept by the dialog's window.
struct HMENU__
{
    struct Item
    {
        UINT nFlags;
        UINT_PTR nID;
        std::string text;
    };

    static constexpr std::uint32_t kTag = 0x554E454D; // "MENU"
    std::uint32_t nTag = kTag;
    // The window commands that the frame offers besides Move and Close.
    bool bSize = false;
    bool bMinimize = false;
    bool bMaximize = false;
    std::vector<Item> items; // the program's, in the order appended
};

// An icon group of the program's resources, made on first use and kept for the
// life of the process, as the system keeps shared icons.
struct HICON__
{
    static constexpr std::uint32_t kTag = 0x4E4F4349; // "ICON"
    std::uint32_t nTag = kTag;
    QIcon icon;
};

// A font that a CFont made and destroys.
struct HFONT__
{
    static constexpr std::uint32_t kTag = 0x544E4F46; // "FONT"
    std::uint32_t nTag = kTag;
    QFont font;
};

// Painting on a window, for as long as its CPaintDC lives.
struct HDC__
{
    explicit HDC__(QWidget* pWidget) : painter(pWidget) {}

    static constexpr std::uint32_t kTag = 0x20204344; // "DC  "
    std::uint32_t nTag = kTag;
    QPainter painter;
};

// The paths of a drop, made for WM_DROPFILES and released by AfxDragFinish.
struct HDROP__
{
    static constexpr std::uint32_t kTag = 0x504F5244; // "DROP"
    std::uint32_t nTag = kTag;
    std::vector<std::string> paths;
};

// The struct behind a handle; null for a null handle. The program stops on a
// handle that is not of its type's kind.
template <typename Handle> Handle* Checked(Handle* pHandle)
{
    if (pHandle && pHandle->nTag != Handle::kTag)
        qFatal("a handle taken for another kind: %p", static_cast<const void*>(pHandle));
    return pHandle;
}

// The widget of a window handle; null for a null handle.
inline QWidget* WidgetOf(HWND hWnd)
{
    return hWnd ? Checked(hWnd)->pWidget : nullptr;
}

// The window of a dialog's handle; null for a null handle or a control's.
inline DialogWindow* DialogOf(HWND hWnd)
{
    return hWnd ? Checked(hWnd)->pDialog : nullptr;
}

// A null icon for a null handle.
inline QIcon IconOf(HICON hIcon)
{
    return hIcon ? Checked(hIcon)->icon : QIcon();
}

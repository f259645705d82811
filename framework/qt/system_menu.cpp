/*
 * Builds the system menu afresh at each opening, from the window's state at that moment and the
 * items kept in the HMENU__, and passes the chosen id to the caller's function. AppendMenu only
 * records an item, so it shows from the next opening on. RunWindowCommand stands apart from the
 * menu and turns the standard ids into calls on the widget.
 */
#include "framework/qt/system_menu.h"

#include "framework/controls.h"
#include "framework/gdi.h"

#include <QLocale>
#include <QMenu>
#include <QWidget>
#include <QWindow>

#include <utility>

void PopUpSystemMenu(QWidget* pWindow, const HMENU__& menu, const QPoint& globalPos,
                     std::function<void(UINT_PTR nID)> fnCommand)
{
    auto* pMenu = new QMenu(pWindow);
    pMenu->setObjectName(QStringLiteral("systemMenu"));
    // popup returns while the menu is still open, so the menu lives on the heap and deletes itself
    // on closing.
    pMenu->setAttribute(Qt::WA_DeleteOnClose);
    const bool bChinese = QLocale().language() == QLocale::Chinese;
    auto addItem = [pWindow, pMenu, fnCommand = std::move(fnCommand)](
                       UINT_PTR nID, const QString& text, bool bEnabled)
    {
        QAction* pAction = pMenu->addAction(text);
        pAction->setData(QVariant::fromValue<qulonglong>(nID));
        pAction->setEnabled(bEnabled);
        // Once the menu has gone, as the system posts the command.
        QObject::connect(pAction, &QAction::triggered, pWindow,
                         [pWindow, nID, fnCommand]
                         {
                             // Both lambdas hold their own copy of fnCommand, so the queued call
                             // outlives the menu. With pWindow as the context, Qt drops the call
                             // if the window is destroyed first.
                             QMetaObject::invokeMethod(
                                 pWindow, [nID, fnCommand] { fnCommand(nID); },
                                 Qt::QueuedConnection);
                         });
    };
    auto standardText = [bChinese](const char* pszEnglish, const char* pszChinese)
    { return QString::fromUtf8(bChinese ? pszChinese : pszEnglish); };

    const bool bMinimized = pWindow->isMinimized();
    const bool bMaximized = pWindow->isMaximized();
    // The menu's flags decide whether an item is there, the window's state whether it is enabled.
    // On a maximized window Restore and Minimize are enabled, while Move, Size and Maximize are
    // greyed.
    if (menu.bMinimize || menu.bMaximize)
        addItem(SC_RESTORE, standardText("&Restore", "还原(&R)"), bMinimized || bMaximized);
    addItem(SC_MOVE, standardText("&Move", "移动(&M)"), !bMaximized);
    if (menu.bSize)
        addItem(SC_SIZE, standardText("&Size", "大小(&S)"), !bMinimized && !bMaximized);
    if (menu.bMinimize)
        addItem(SC_MINIMIZE, standardText("Mi&nimize", "最小化(&N)"), !bMinimized);
    if (menu.bMaximize)
        addItem(SC_MAXIMIZE, standardText("Ma&ximize", "最大化(&X)"), !bMaximized);
    pMenu->addSeparator();
    // The part after the tab is only shown in the shortcut column; no shortcut is bound here.
    addItem(SC_CLOSE, standardText("&Close\tAlt+F4", "关闭(&C)\tAlt+F4"), true);
    for (const HMENU__::Item& item : menu.items)
    {
        if (item.nFlags & MF_SEPARATOR)
            pMenu->addSeparator();
        else
            addItem(item.nID, QString::fromStdString(item.text), true);
    }
    pMenu->popup(globalPos);
}

void RunWindowCommand(QWidget* pWindow, UINT_PTR nCommand)
{
    switch (nCommand)
    {
    case SC_MINIMIZE:
        pWindow->showMinimized();
        return;
    case SC_MAXIMIZE:
        pWindow->showMaximized();
        return;
    case SC_RESTORE:
        pWindow->showNormal();
        return;
    case SC_MOVE:
        // A widget without a native window of its own has no handle, and the command then does
        // nothing.
        if (pWindow->windowHandle())
            pWindow->windowHandle()->startSystemMove();
        return;
    case SC_SIZE:
        if (pWindow->windowHandle())
            pWindow->windowHandle()->startSystemResize(Qt::RightEdge | Qt::BottomEdge);
        return;
    }
}

CMenu* CWnd::GetSystemMenu(BOOL) const
{
    return m_hWnd ? Checked(m_hWnd)->pSystemMenu : nullptr;
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, const char* pszNewItem)
{
    HMENU__* pMenu = Checked(m_hMenu);
    if (!pMenu)
        return FALSE;
    // A null text, as a separator may have, is stored as an empty string.
    pMenu->items.push_back({nFlags, nIDNewItem, pszNewItem ? pszNewItem : ""});
    return TRUE;
}

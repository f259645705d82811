#include "framework/qt/dialog_window.h"

#include "framework/backend.h"
#include "framework/controls.h"
#include "framework/qt/drop_target.h"
#include "framework/qt/system_menu.h"
#include "framework/qt/template_widgets.h"
#include "framework/res_file.h"
#include "framework/shell.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPushButton>

#include <utility>

DialogWindow::DialogWindow(CWnd* pDialog, const DLGTEMPLATEEX& dialogTemplate, QWidget* pOwner)
    : QDialog(pOwner), m_pDialog(pDialog), m_bResizable(dialogTemplate.style & WS_THICKFRAME),
      m_thread(this)
{
    m_handle.pWidget = this;
    m_handle.pDialog = this;
    m_systemMenuItems.bSize = m_bResizable;
    m_systemMenuItems.bMinimize = dialogTemplate.style & WS_MINIMIZEBOX;
    m_systemMenuItems.bMaximize = dialogTemplate.style & WS_MAXIMIZEBOX;

    Qt::WindowFlags flags =
        (pOwner ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (dialogTemplate.style & WS_SYSMENU)
    {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        m_handle.pSystemMenu = &m_systemMenu;
    }
    if (m_systemMenuItems.bMinimize)
        flags |= Qt::WindowMinimizeButtonHint;
    if (m_systemMenuItems.bMaximize)
        flags |= Qt::WindowMaximizeButtonHint;
    setWindowFlags(flags);
    setWindowTitle(QString::fromStdU16String(dialogTemplate.title));

    const QFont font = TemplateFont(dialogTemplate);
    setFont(font);

    const DialogUnits units(font);
    QSize clientSize = units.ToPixels(0, 0, dialogTemplate.cx, dialogTemplate.cy).size();
    resize(clientSize);
    if (!m_bResizable)
        setFixedSize(clientSize);
    for (const DLGITEMTEMPLATEEX& item : dialogTemplate.items)
    {
        const HWND hControl = &m_controlHandles.emplace_back();
        const int nID = item.id;
        hControl->pWidget =
            CreateControl(this, item, units,
                          [this, nID, hControl](int nCode) { SendCommand(nID, nCode, hControl); });
        m_controls.emplace(item.id, hControl);
    }
    setAcceptDrops(dialogTemplate.exStyle & WS_EX_ACCEPTFILES);

    m_systemMenu.m_hMenu = &m_systemMenuItems;
}

HWND DialogWindow::ControlHandle(int nID) const
{
    auto it = m_controls.find(nID);
    return it == m_controls.end() ? nullptr : it->second;
}

void DialogWindow::SendCommand(int nID, int nCode, HWND hControl)
{
    m_pDialog->WindowProc(WM_COMMAND, MAKEWPARAM(nID, nCode), reinterpret_cast<LPARAM>(hControl));
}

LRESULT DialogWindow::Send(UINT message, WPARAM wParam, LPARAM lParam)
{
    return m_pDialog->WindowProc(message, wParam, lParam);
}

LRESULT DialogWindow::DefaultProcessing(UINT message, WPARAM wParam, LPARAM)
{
    switch (message)
    {
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE)
            return m_pDialog->WindowProc(WM_CLOSE, 0, 0);
        RunWindowCommand(this, wParam & 0xFFF0);
        return 0;
    case WM_CLOSE:
        // A dialog closed by the system is cancelled.
        SendCommand(IDCANCEL, BN_CLICKED, nullptr);
        return 0;
    case WM_PAINT:
        if (m_pPaintEvent)
            QDialog::paintEvent(m_pPaintEvent);
        return 0;
    case WM_DROPFILES:
        AfxDragFinish(reinterpret_cast<HDROP>(wParam));
        return 0;
    }
    return 0;
}

void DialogWindow::UpdateMinimumSize()
{
    if (!m_bResizable)
        return;
    // The tracking size covers the frame, which only the window manager knows.
    const QSize frame = frameGeometry().size() - size();
    MINMAXINFO info = {};
    info.ptMinTrackSize = {frame.width(), frame.height()};
    info.ptMaxTrackSize = {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    m_pDialog->WindowProc(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    setMinimumSize(std::max(0, info.ptMinTrackSize.x - frame.width()),
                   std::max(0, info.ptMinTrackSize.y - frame.height()));
}

void DialogWindow::closeEvent(QCloseEvent* pEvent)
{
    // The close box is a system command; the dialog's tables decide.
    pEvent->ignore();
    m_pDialog->WindowProc(WM_SYSCOMMAND, SC_CLOSE, 0);
}

void DialogWindow::keyPressEvent(QKeyEvent* pEvent)
{
    switch (pEvent->key())
    {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (auto* pButton = qobject_cast<QPushButton*>(focusWidget()))
            pButton->click();
        else
            SendCommand(IDOK, BN_CLICKED, nullptr);
        return;
    case Qt::Key_Escape:
        SendCommand(IDCANCEL, BN_CLICKED, nullptr);
        return;
    case Qt::Key_F4:
        if (pEvent->modifiers() == Qt::AltModifier)
        {
            m_pDialog->WindowProc(WM_SYSCOMMAND, SC_CLOSE, 0);
            return;
        }
        break;
    case Qt::Key_Space:
        // As on Windows, where it opens the menu at the window's corner; a
        // desktop that takes the keys for its own window menu never sends them.
        if (pEvent->modifiers() == Qt::AltModifier && m_handle.pSystemMenu)
        {
            PopUpSystemMenu();
            return;
        }
        break;
    case Qt::Key_F10:
        // The context menu's keys, as on Windows: the control with the focus
        // shows its own, and the others leave it to the dialog, whose context
        // menu is the system menu.
        if (pEvent->modifiers() == Qt::ShiftModifier)
        {
            QWidget* pTarget = focusWidget() ? focusWidget() : this;
            const QPoint pos = pTarget->rect().center();
            QContextMenuEvent event(QContextMenuEvent::Keyboard, pos, pTarget->mapToGlobal(pos));
            QCoreApplication::sendEvent(pTarget, &event);
            return;
        }
        break;
    }
    QWidget::keyPressEvent(pEvent);
}

void DialogWindow::PopUpSystemMenu(const QPoint* pGlobalPos)
{
    ::PopUpSystemMenu(this, m_systemMenuItems, pGlobalPos ? *pGlobalPos : mapToGlobal(QPoint(0, 0)),
                      [this](UINT_PTR nID) { m_pDialog->WindowProc(WM_SYSCOMMAND, nID, 0); });
}

void DialogWindow::SendSize()
{
    if (isMinimized())
    {
        m_pDialog->WindowProc(WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0));
        return;
    }
    m_pDialog->WindowProc(WM_SIZE, isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED,
                          MAKELPARAM(width(), height()));
    UpdateMinimumSize();
}

void DialogWindow::resizeEvent(QResizeEvent* pEvent)
{
    QDialog::resizeEvent(pEvent);
    SendSize();
}

void DialogWindow::changeEvent(QEvent* pEvent)
{
    QDialog::changeEvent(pEvent);
    if (pEvent->type() == QEvent::WindowStateChange)
        SendSize();
}

void DialogWindow::showEvent(QShowEvent* pEvent)
{
    QDialog::showEvent(pEvent);
    UpdateMinimumSize();
}

void DialogWindow::paintEvent(QPaintEvent* pEvent)
{
    m_pPaintEvent = pEvent;
    m_pDialog->WindowProc(WM_PAINT, 0, 0);
    m_pPaintEvent = nullptr;
}

void DialogWindow::contextMenuEvent(QContextMenuEvent* pEvent)
{
    pEvent->accept();
    const QPoint globalPos = pEvent->globalPos();
    PopUpSystemMenu(&globalPos);
}

void DialogWindow::dragEnterEvent(QDragEnterEvent* pEvent)
{
    TakeDrop(pEvent);
}

void DialogWindow::dragMoveEvent(QDragMoveEvent* pEvent)
{
    TakeDrop(pEvent);
}

void DialogWindow::dropEvent(QDropEvent* pEvent)
{
    std::vector<std::string> paths = TakeDrop(pEvent);
    if (paths.empty())
        return;
    // The window's message map takes the drop and releases it (AfxDragFinish).
    const HDROP hDrop = new HDROP__{.paths = std::move(paths)};
    m_pDialog->WindowProc(WM_DROPFILES, reinterpret_cast<WPARAM>(hDrop), 0);
}

LRESULT backend::DefaultWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A control has no processing of its own here.
    DialogWindow* pWindow = DialogOf(hWnd);
    return pWindow ? pWindow->DefaultProcessing(message, wParam, lParam) : 0;
}

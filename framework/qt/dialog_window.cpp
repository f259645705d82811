/*
 * Builds a running dialog window from a parsed template and carries events between Qt and the
 * dialog's message tables. The constructor sets window flags, font and size, then creates one Qt
 * widget and one handle for each template item. Input handlers mostly do no work themselves: they
 * call the dialog's WindowProc with the Windows message that fits, and what the program leaves
 * comes back through backend::DefaultWindowProc to DefaultProcessing. That can send a further
 * message, so a click on the close box goes from SC_CLOSE to WM_CLOSE to an IDCANCEL command, and
 * the program may step in at each stage. Work from other threads enters through Post.
 */
#include "framework/qt/dialog_window.h"

#include "framework/backend.h"
#include "framework/controls.h"
#include "framework/qt/drop_target.h"
#include "framework/qt/native_text.h"
#include "framework/qt/resources.h"
#include "framework/qt/results_view.h"
#include "framework/qt/system_menu.h"
#include "framework/qt/text_field.h"
#include "framework/res_file.h"
#include "framework/shell.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWindow>

#include <cmath>
#include <utility>

namespace
{
// Windows measures dialog units from the dialog font: a quarter of its average
// character width across, an eighth of its height down.
struct BaseUnits
{
    int cx;
    int cy;
};

// The average is taken over all 52 letters and rounded to the nearest pixel: a width of 338 gives
// 338 / 26 = 13, then (13 + 1) / 2 = 7, for a true average of 6.5.
BaseUnits MeasureBaseUnits(const QFont& font)
{
    QFontMetrics metrics(font);
    int nWidth = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(nWidth / 26 + 1) / 2, metrics.height()};
}

// Multiplies in double, so a large product cannot overflow an int, and rounds halves away from
// zero: 7 * 6 / 4 is 10.5 and gives 11.
int MulDiv(int nNumber, int nNumerator, int nDenominator)
{
    return static_cast<int>(std::lround(static_cast<double>(nNumber) * nNumerator / nDenominator));
}

// Position and size are rounded separately. With base units of 6 by 13, an item at (7, 7) sized 50
// by 14 becomes (11, 11) sized 75 by 23.
QRect ToPixels(const BaseUnits& units, int x, int y, int cx, int cy)
{
    return QRect(MulDiv(x, units.cx, 4), MulDiv(y, units.cy, 8), MulDiv(cx, units.cx, 4),
                 MulDiv(cy, units.cy, 8));
}

// "&&" shows one ampersand; a single one marks the next character as the
// mnemonic, which a label has no use for here.
QString WithoutMnemonic(const QString& text)
{
    QString result;
    for (qsizetype i = 0; i < text.size(); ++i)
    {
        // Skips the ampersand and takes the next character as it stands, so "&Save && exit" gives
        // "Save & exit". An ampersand at the very end has nothing to mark and is kept.
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        result += text[i];
    }
    return result;
}

// A static control with SS_NOTIFY: a click on it is a command to the dialog.
class ClickableLabel : public QLabel
{
public:
    using QLabel::QLabel;
    // Starts as a function that does nothing, because calling an empty std::function would throw.
    std::function<void()> m_fnClicked = [] {};

protected:
    // Accepting the press makes Qt deliver the release to this label; an ignored press would pass
    // to the parent.
    void mousePressEvent(QMouseEvent* pEvent) override { pEvent->accept(); }
    void mouseReleaseEvent(QMouseEvent* pEvent) override
    {
        // Dragging off the label before letting go cancels the click, as with a button.
        if (pEvent->button() == Qt::LeftButton && rect().contains(pEvent->position().toPoint()))
            m_fnClicked();
    }
};
} // namespace

DialogWindow::DialogWindow(CWnd* pDialog, const DLGTEMPLATEEX& dialogTemplate, QWidget* pOwner)
    : QDialog(pOwner), m_pDialog(pDialog), m_bResizable(dialogTemplate.style & WS_THICKFRAME)
{
    m_handle.pWidget = this;
    m_handle.pDialog = this;
    m_systemMenuItems.bSize = m_bResizable;
    m_systemMenuItems.bMinimize = dialogTemplate.style & WS_MINIMIZEBOX;
    m_systemMenuItems.bMaximize = dialogTemplate.style & WS_MAXIMIZEBOX;

    // CustomizeWindowHint turns off Qt's default title bar hints, so the window asks only for the
    // buttons that the template's styles name.
    Qt::WindowFlags flags =
        (pOwner ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (dialogTemplate.style & WS_SYSMENU)
    {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        // The handle has a system menu only with WS_SYSMENU; keyPressEvent tests this pointer
        // before it opens the menu for Alt+Space.
        m_handle.pSystemMenu = &m_systemMenu;
    }
    if (m_systemMenuItems.bMinimize)
        flags |= Qt::WindowMinimizeButtonHint;
    if (m_systemMenuItems.bMaximize)
        flags |= Qt::WindowMaximizeButtonHint;
    setWindowFlags(flags);
    setWindowTitle(QString::fromStdU16String(dialogTemplate.title));

    // Without a font of its own, a template takes the system's.
    QFont font;
    if (dialogTemplate.style & DS_SETFONT)
    {
        font = QFont(QString::fromStdU16String(dialogTemplate.typeface));
        font.setPointSize(dialogTemplate.pointsize);
        // 0 is "any weight" in a template.
        if (dialogTemplate.weight != 0)
            font.setWeight(static_cast<QFont::Weight>(dialogTemplate.weight));
        font.setItalic(dialogTemplate.italic != 0);
    }
    // The controls inherit this font. CreateControls measures its base units from the same one, so
    // that the items keep their proportion to the client area computed below.
    setFont(font);

    QSize clientSize =
        ToPixels(MeasureBaseUnits(font), 0, 0, dialogTemplate.cx, dialogTemplate.cy).size();
    resize(clientSize);
    if (!m_bResizable)
        setFixedSize(clientSize);
    CreateControls(dialogTemplate, font);
    setAcceptDrops(dialogTemplate.exStyle & WS_EX_ACCEPTFILES);

    // The CMenu refers to the items held in this window, the same ones that PopUpSystemMenu shows.
    // They are declared before it and so outlive it.
    m_systemMenu.m_hMenu = &m_systemMenuItems;
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    // Empties m_fnTimer before the call, so that the function may call StartTimer itself: the new
    // function goes into the free slot while the old one is still running.
    connect(&m_timer, &QTimer::timeout, this, [this] { std::exchange(m_fnTimer, nullptr)(); });
}

void DialogWindow::CreateControls(const DLGTEMPLATEEX& dialogTemplate, const QFont& font)
{
    const BaseUnits units = MeasureBaseUnits(font);
    for (const DLGITEMTEMPLATEEX& item : dialogTemplate.items)
    {
        // Window class names ignore case, so they are compared in lower case.
        const QString className =
            QString::fromStdU16String(ControlClassName(item.windowClass)).toLower();
        // A title given as a number names a resource: an SS_ICON static's icon.
        const QString text =
            item.title.bOrdinal ? QString() : QString::fromStdU16String(item.title.text);
        QRect geometry = ToPixels(units, item.x, item.y, item.cx, item.cy);
        QWidget* pWidget = nullptr;
        // A deque leaves its elements in place when it grows at the end, so this pointer stays
        // valid in the map and in the click handlers. The widget is filled in at the end of the
        // loop.
        const HWND hControl = &m_controlHandles.emplace_back();

        if (className == u"static")
        {
            QLabel* pLabel = nullptr;
            if (item.style & SS_NOTIFY)
            {
                auto* pClickable = new ClickableLabel(this);
                const int nID = item.id;
                pClickable->m_fnClicked = [this, nID, hControl]
                { SendCommand(nID, STN_CLICKED, hControl); };
                pLabel = pClickable;
            }
            else
            {
                pLabel = new QLabel(this);
            }
            // The type of a static is a number in the low bits and not a flag, so it is masked and
            // compared whole.
            if ((item.style & SS_TYPEMASK) == SS_ICON)
            {
                // Drawn at the standard icon size, which the control takes on.
                const int nSize = GetSystemMetrics(SM_CXICON);
                const QIcon icon =
                    item.title.bOrdinal ? ResourceIcon(item.title.nOrdinal) : QIcon();
                pLabel->setPixmap(icon.pixmap(nSize, nSize));
                geometry.setSize(QSize(nSize, nSize));
            }
            else
            {
                pLabel->setText((item.style & SS_NOPREFIX) ? text : WithoutMnemonic(text));
                // Without this Qt might take text that looks like markup for rich text.
                pLabel->setTextFormat(Qt::PlainText);
                pLabel->setWordWrap(true);
                pLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            }
            pLabel->setFocusPolicy(Qt::NoFocus);
            pWidget = pLabel;
        }
        else if (className == u"edit" && !(item.style & ES_MULTILINE))
        {
            auto* pEdit = new TextField(text, this);
            pEdit->setReadOnly(item.style & ES_READONLY);
            pEdit->setFrame(item.style & WS_BORDER);
            // Stops the request here. It does not pass to the dialog, whose contextMenuEvent would
            // open the system menu.
            pEdit->setContextMenuPolicy(Qt::PreventContextMenu);
            pWidget = pEdit;
        }
        else if ((className == u"edit" || className == u"richedit") && (item.style & ES_READONLY))
        {
            // The results pane: lines arrive at its end and are never wrapped.
            auto* pView = new ResultsView(this);
            pView->SetText(text.toStdString());
            pWidget = pView;
        }
        else if (className == u"msctls_progress32")
        {
            auto* pProgress = new QProgressBar(this);
            pProgress->setRange(0, 100);
            pProgress->setValue(0);
            pProgress->setTextVisible(false);
            pWidget = pProgress;
        }
        else if (className == u"button")
        {
            auto* pButton = new QPushButton(WithoutMnemonic(text), this);
            // Only a default push button of the template may become the default:
            // Enter elsewhere is the dialog's OK command.
            const bool bDefault = (item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
            // The button type is also a number: testing the bit alone would take
            // BS_AUTORADIOBUTTON (9) for BS_DEFPUSHBUTTON (1).
            pButton->setAutoDefault(bDefault);
            pButton->setDefault(bDefault);
            const int nID = item.id;
            connect(pButton, &QPushButton::clicked, this,
                    [this, nID, hControl] { SendCommand(nID, BN_CLICKED, hControl); });
            pWidget = pButton;
        }
        else
        {
            // qFatal ends the program, so pWidget is set for all the code after this chain.
            qFatal("the dialog template names a control this program has no use for: %s",
                   qPrintable(className));
        }

        // Without WS_TABSTOP a control can still get the focus by a click, but Tab passes it by.
        // Widgets that take no focus, such as the labels, are left alone.
        if (pWidget->focusPolicy() != Qt::NoFocus)
            pWidget->setFocusPolicy((item.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
        // Files dragged over a control then go to the dialog. A line edit accepts drops by default
        // and would take them itself.
        pWidget->setAcceptDrops(false);
        // What finds it, as the system's GetDlgItem does.
        pWidget->setProperty("controlId", item.id);
        pWidget->setGeometry(geometry);
        pWidget->setVisible(item.style & WS_VISIBLE);
        hControl->pWidget = pWidget;
        // emplace does nothing when the id is already there, so the first control keeps it. Later
        // ones with the same id are reached only through their own handles.
        m_controls.emplace(item.id, hControl);
    }
}

HWND DialogWindow::ControlHandle(int nID) const
{
    auto it = m_controls.find(nID);
    return it == m_controls.end() ? nullptr : it->second;
}

// Always queued, even from the window's own thread: the caller goes on before the function runs,
// in a later turn of the event loop.
void DialogWindow::Post(std::function<void()> fn)
{
    // Dropped with the widget if it goes first.
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

// There is one slot. A second call before the timeout drops the first function and starts the wait
// again. A QTimer must be started on its own thread, so this belongs on the window thread.
void DialogWindow::StartTimer(int nMilliseconds, std::function<void()> fn)
{
    m_fnTimer = std::move(fn);
    m_timer.start(nMilliseconds);
}

// The id goes in the low word and the notification code in the high one: IDCANCEL (2) with
// BN_CLICKED (0) makes a wParam of 2. The control is null for commands that come from the keyboard
// or from WM_CLOSE.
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
        // The system keeps the low four bits of a system command for itself, so 0xF063 must still
        // count as SC_CLOSE (0xF060).
        switch (wParam & 0xFFF0)
        {
        case SC_CLOSE:
            // Goes back through the tables, so the program can handle WM_CLOSE before it turns
            // into a cancel.
            return m_pDialog->WindowProc(WM_CLOSE, 0, 0);
        case SC_MINIMIZE:
            showMinimized();
            return 0;
        case SC_MAXIMIZE:
            showMaximized();
            return 0;
        case SC_RESTORE:
            showNormal();
            return 0;
        case SC_MOVE:
            // There is no window handle until the native window has been created.
            if (windowHandle())
                windowHandle()->startSystemMove();
            return 0;
        case SC_SIZE:
            if (windowHandle())
                windowHandle()->startSystemResize(Qt::RightEdge | Qt::BottomEdge);
            return 0;
        }
        // An id that the program added to the menu and did not handle does nothing.
        return 0;
    case WM_CLOSE:
        // A dialog closed by the system is cancelled.
        SendCommand(IDCANCEL, BN_CLICKED, nullptr);
        return 0;
    case WM_PAINT:
        // Set only while paintEvent is running; a WM_PAINT sent at another time draws nothing.
        if (m_pPaintEvent)
            QDialog::paintEvent(m_pPaintEvent);
        return 0;
    case WM_DROPFILES:
        // A drop that the program did not take must still be released, since dropEvent gives up
        // its handle.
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
    // The limits start at values that restrict nothing, in case the program leaves the message
    // alone. Only the minimum is read back.
    MINMAXINFO info = {};
    info.ptMinTrackSize = {frame.width(), frame.height()};
    info.ptMaxTrackSize = {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    m_pDialog->WindowProc(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    // The frame is taken off because Qt's minimum covers the client area: with a frame of 16 by
    // 39, a request for 400 by 300 gives 384 by 261. A request smaller than the frame gives 0.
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
        // A focused button wins over OK, so Enter on a Cancel button cancels.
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
            // sendEvent returns only after delivery, so an event on the stack will do. If the
            // control ignores it, Qt offers it to the parents, up to this window's
            // contextMenuEvent.
            QCoreApplication::sendEvent(pTarget, &event);
            return;
        }
        break;
    }
    // Calls QWidget and not QDialog, whose own handling of Enter and Escape would click a button
    // or reject the dialog without asking the tables.
    QWidget::keyPressEvent(pEvent);
}

// The chosen item comes back as WM_SYSCOMMAND, so the program's tables see it before
// DefaultProcessing acts on it.
void DialogWindow::PopUpSystemMenu(const QPoint* pGlobalPos)
{
    ::PopUpSystemMenu(this, m_systemMenuItems, pGlobalPos ? *pGlobalPos : mapToGlobal(QPoint(0, 0)),
                      [this](UINT_PTR nID) { m_pDialog->WindowProc(WM_SYSCOMMAND, nID, 0); });
}

void DialogWindow::SendSize()
{
    if (isMinimized())
    {
        // A minimized window reports a size of 0 by 0, and its minimum size is left as it was.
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
    // Minimizing or restoring may bring no resize event, so the state change is reported here.
    // When both come, the dialog gets WM_SIZE twice.
    if (pEvent->type() == QEvent::WindowStateChange)
        SendSize();
}

void DialogWindow::showEvent(QShowEvent* pEvent)
{
    QDialog::showEvent(pEvent);
    // Covers a show that brings no resize event, and so no SendSize.
    UpdateMinimumSize();
}

void DialogWindow::paintEvent(QPaintEvent* pEvent)
{
    // Lends the event to DefaultProcessing for the length of this one message. Qt owns it, so the
    // pointer is cleared before returning.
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
    // During a drag the returned paths are discarded; only dropEvent uses them.
    TakeDrop(pEvent);
}

void DialogWindow::dragMoveEvent(QDragMoveEvent* pEvent)
{
    TakeDrop(pEvent);
}

void DialogWindow::dropEvent(QDropEvent* pEvent)
{
    std::vector<std::string> paths = TakeDrop(pEvent);
    // Without paths no handle is made and the program gets no message.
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
    // DialogOf gives null for a handle that is not a dialog's, and the message then ends with 0.
    return pWindow ? pWindow->DefaultProcessing(message, wParam, lParam) : 0;
}

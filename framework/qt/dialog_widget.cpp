/*
 * Builds a QDialog from a Windows dialog template and turns Qt's events into the window messages
 * the program's CWnd handles. The constructor sets frame, font and size, then makes a child widget
 * per template item and files it under its id. Clicks, keys, closing, sizing, painting and drops
 * go to the CWnd's WindowProc; backend::DefaultWindowProc leads back to DefaultProcessing, which
 * does the default action with Qt. Closing takes several such rounds: SC_CLOSE becomes WM_CLOSE,
 * which becomes an IDCANCEL command, and the program can step in at each.
 */
#include "framework/qt/dialog_widget.h"

#include "framework/backend.h"
#include "framework/controls.h"
#include "framework/qt/drop.h"
#include "framework/qt/resources.h"
#include "framework/qt/results_view.h"
#include "framework/qt/text.h"
#include "framework/res_file.h"
#include "framework/shell.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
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

BaseUnits MeasureBaseUnits(const QFont& font)
{
    QFontMetrics metrics(font);
    int nWidth = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The sample has 52 letters, so this is the average width rounded to the nearest pixel: 364
    // pixels give 364 / 26 = 14 and (14 + 1) / 2 = 7.
    return {(nWidth / 26 + 1) / 2, metrics.height()};
}

int MulDiv(int nNumber, int nNumerator, int nDenominator)
{
    // Multiplies in double, so the product cannot overflow an int, and rounds halves away from
    // zero: 10 units across at a base width of 7 are 17.5 pixels, so 18.
    return static_cast<int>(std::lround(static_cast<double>(nNumber) * nNumerator / nDenominator));
}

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
        // Skips the ampersand and takes the next character whatever it is, so "A && &B" becomes "A
        // & B". One at the very end has nothing to mark and is kept.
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
    // Starts as a function that does nothing, since calling an empty std::function would throw.
    std::function<void()> m_fnClicked = [] {};

protected:
    // Accepting the press makes the label grab the mouse, so the release comes here too. Left
    // unaccepted, the press would pass to the dialog.
    void mousePressEvent(QMouseEvent* pEvent) override { pEvent->accept(); }
    void mouseReleaseEvent(QMouseEvent* pEvent) override
    {
        // The grab also delivers a release made outside the label; that one is dropped, so a user
        // can back out of a click by dragging away.
        if (pEvent->button() == Qt::LeftButton && rect().contains(pEvent->position().toPoint()))
            m_fnClicked();
    }
};
} // namespace

DialogWidget::DialogWidget(CWnd* pDialog, const DLGTEMPLATEEX& dialogTemplate, QWidget* pOwner)
    : QDialog(pOwner), m_pDialog(pDialog), m_bResizable(dialogTemplate.style & WS_THICKFRAME),
      m_bMinimizeBox(dialogTemplate.style & WS_MINIMIZEBOX),
      m_bMaximizeBox(dialogTemplate.style & WS_MAXIMIZEBOX)
{
    // CustomizeWindowHint turns off Qt's default set of title bar hints, so that the buttons asked
    // for are those the template's style names.
    Qt::WindowFlags flags =
        (pOwner ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (dialogTemplate.style & WS_SYSMENU)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (m_bMinimizeBox)
        flags |= Qt::WindowMinimizeButtonHint;
    if (m_bMaximizeBox)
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
    setFont(font);

    QSize clientSize =
        ToPixels(MeasureBaseUnits(font), 0, 0, dialogTemplate.cx, dialogTemplate.cy).size();
    resize(clientSize);
    if (!m_bResizable)
        setFixedSize(clientSize);
    CreateControls(dialogTemplate, font);
    setAcceptDrops(dialogTemplate.exStyle & WS_EX_ACCEPTFILES);

    // The menu handle is the address of m_systemMenuItems, the list ShowSystemMenu appends to the
    // standard commands, so it holds as long as this widget does.
    m_systemMenu.m_hMenu = reinterpret_cast<HMENU>(&m_systemMenuItems);
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    // The function is moved out of m_fnTimer before it runs, so it may call StartTimer itself
    // without destroying or losing anything: the new function stays in place for the next timeout.
    connect(&m_timer, &QTimer::timeout, this, [this] { std::exchange(m_fnTimer, nullptr)(); });
}

void DialogWidget::CreateControls(const DLGTEMPLATEEX& dialogTemplate, const QFont& font)
{
    const BaseUnits units = MeasureBaseUnits(font);
    for (const DLGITEMTEMPLATEEX& item : dialogTemplate.items)
    {
        // Lower-cased because window class names ignore case: "Static" and "STATIC" must both
        // match below.
        const QString className =
            QString::fromStdU16String(ControlClassName(item.windowClass)).toLower();
        // A title given as a number names a resource: an SS_ICON static's icon.
        const QString text =
            item.title.bOrdinal ? QString() : QString::fromStdU16String(item.title.text);
        QRect geometry = ToPixels(units, item.x, item.y, item.cx, item.cy);
        QWidget* pWidget = nullptr;

        if (className == u"static")
        {
            QLabel* pLabel = nullptr;
            if (item.style & SS_NOTIFY)
            {
                auto* pClickable = new ClickableLabel(this);
                // Copied out of the item, because the handler runs long after this loop and must
                // not refer to the template.
                const int nID = item.id;
                pClickable->m_fnClicked = [this, nID, pClickable]
                { SendCommand(nID, STN_CLICKED, pClickable); };
                pLabel = pClickable;
            }
            else
            {
                pLabel = new QLabel(this);
            }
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
                // Keeps Qt from guessing the format: a text that looks like HTML is shown as
                // written.
                pLabel->setTextFormat(Qt::PlainText);
                pLabel->setWordWrap(true);
                pLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            }
            pLabel->setFocusPolicy(Qt::NoFocus);
            pWidget = pLabel;
        }
        else if (className == u"edit" && !(item.style & ES_MULTILINE))
        {
            auto* pEdit = new QLineEdit(text, this);
            pEdit->setReadOnly(item.style & ES_READONLY);
            pEdit->setFrame(item.style & WS_BORDER);
            // Keeps a right click in the field. With NoContextMenu it would be passed on to the
            // dialog, which would open its system menu.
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
            pButton->setAutoDefault(bDefault);
            pButton->setDefault(bDefault);
            const int nID = item.id;
            connect(pButton, &QPushButton::clicked, this,
                    [this, nID, pButton] { SendCommand(nID, BN_CLICKED, pButton); });
            pWidget = pButton;
        }
        else
        {
            // qFatal ends the program, so pWidget is set for every item that gets past here. An
            // edit control that is both multiline and writable ends up here too.
            qFatal("the dialog template names a control this program has no use for: %s",
                   qPrintable(className));
        }

        // A control without WS_TABSTOP can still take the focus by a click, but Tab passes it by.
        // Labels keep NoFocus.
        if (pWidget->focusPolicy() != Qt::NoFocus)
            pWidget->setFocusPolicy((item.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
        // A line edit accepts drops by default and would take a dragged file's address as text;
        // refused here, the drag goes on to the dialog.
        pWidget->setAcceptDrops(false);
        // What finds it, as the system's GetDlgItem does.
        pWidget->setProperty("controlId", item.id);
        pWidget->setGeometry(geometry);
        pWidget->setVisible(item.style & WS_VISIBLE);
        m_controls.emplace(item.id, pWidget);
    }
}

// Accepts the handle of the dialog or of a widget inside it, since window() climbs to the
// top-level widget. Null when that is not a DialogWidget.
DialogWidget* DialogWidget::FromHandle(HWND hWnd)
{
    QWidget* pWidget = WidgetFromHandle(hWnd);
    return pWidget ? dynamic_cast<DialogWidget*>(pWidget->window()) : nullptr;
}

QWidget* DialogWidget::Control(int nID) const
{
    auto it = m_controls.find(nID);
    return it == m_controls.end() ? nullptr : it->second;
}

// Queued even when called on the window's own thread: fn runs later, from the event loop, on the
// thread the widget belongs to.
void DialogWidget::Post(std::function<void()> fn)
{
    // Dropped with the widget if it goes first.
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

// There is one timer and one function: a second call before the timeout replaces the first
// function and starts the wait again. fn must not be empty, as the timeout calls it unchecked.
void DialogWidget::StartTimer(int nMilliseconds, std::function<void()> fn)
{
    m_fnTimer = std::move(fn);
    m_timer.start(nMilliseconds);
}

void DialogWidget::SendCommand(int nID, int nCode, QWidget* pControl)
{
    // The id goes in the low word and the notification code in the high word. The control is null
    // when a key or the closing of the dialog stands in for a button.
    m_pDialog->WindowProc(WM_COMMAND, MAKEWPARAM(nID, nCode),
                          reinterpret_cast<LPARAM>(ToHandle(pControl)));
}

LRESULT DialogWidget::DefaultProcessing(UINT message, WPARAM wParam, LPARAM)
{
    switch (message)
    {
    case WM_SYSCOMMAND:
        // Windows keeps the low four bits of a system command for itself, so they are masked off:
        // 0xF063 still counts as SC_CLOSE, 0xF060. Ids of the program's own menu items match no
        // case and do nothing here.
        switch (wParam & 0xFFF0)
        {
        case SC_CLOSE:
            // Sent through WindowProc rather than handled here, so that a WM_CLOSE handler of the
            // program comes first.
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
            // A widget has no QWindow until its native window is created, and then there is
            // nothing to move.
            if (windowHandle())
                windowHandle()->startSystemMove();
            return 0;
        case SC_SIZE:
            if (windowHandle())
                windowHandle()->startSystemResize(Qt::RightEdge | Qt::BottomEdge);
            return 0;
        }
        return 0;
    case WM_CLOSE:
        // A dialog closed by the system is cancelled.
        SendCommand(IDCANCEL, BN_CLICKED, nullptr);
        return 0;
    case WM_PAINT:
        // Set only while paintEvent is running; a WM_PAINT sent at another time has no event to
        // paint with.
        if (m_pPaintEvent)
            QDialog::paintEvent(m_pPaintEvent);
        return 0;
    case WM_DROPFILES:
        // The drop dropEvent made travels with the message, so whoever handles the message last
        // has to finish it.
        AfxDragFinish(reinterpret_cast<HDROP>(wParam));
        return 0;
    }
    return 0;
}

void DialogWidget::UpdateMinimumSize()
{
    // A fixed-size dialog has its minimum from setFixedSize, and setting another here would loosen
    // it.
    if (!m_bResizable)
        return;
    // The tracking size covers the frame, which only the window manager knows.
    const QSize frame = frameGeometry().size() - size();
    MINMAXINFO info = {};
    info.ptMinTrackSize = {frame.width(), frame.height()};
    info.ptMaxTrackSize = {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    m_pDialog->WindowProc(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    // Windows counts the frame in the tracking size, Qt does not count it in a widget's minimum.
    // With a frame 10 wide and 40 high, a tracking size of 400 by 300 becomes a minimum of 390 by
    // 260. A handler that leaves the size alone gives 0 by 0.
    setMinimumSize(std::max(0, info.ptMinTrackSize.x - frame.width()),
                   std::max(0, info.ptMinTrackSize.y - frame.height()));
}

void DialogWidget::closeEvent(QCloseEvent* pEvent)
{
    // The close box is a system command; the dialog's tables decide.
    pEvent->ignore();
    m_pDialog->WindowProc(WM_SYSCOMMAND, SC_CLOSE, 0);
}

// Enter and Escape return before any base class sees them. QDialog would click its default button
// or reject the dialog by itself; here the program gets commands and decides.
void DialogWidget::keyPressEvent(QKeyEvent* pEvent)
{
    switch (pEvent->key())
    {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter presses the button that has the focus, even if another one is the default.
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
    }
    QWidget::keyPressEvent(pEvent);
}

void DialogWidget::SendSize()
{
    if (isMinimized())
    {
        m_pDialog->WindowProc(WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0));
        return;
    }
    // Width is in the low word and height in the high one: 640 by 480 is sent as 0x01E00280. This
    // is the client size, as Qt's width() and height() leave the frame out.
    m_pDialog->WindowProc(WM_SIZE, isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED,
                          MAKELPARAM(width(), height()));
    UpdateMinimumSize();
}

void DialogWidget::resizeEvent(QResizeEvent* pEvent)
{
    QDialog::resizeEvent(pEvent);
    SendSize();
}

void DialogWidget::changeEvent(QEvent* pEvent)
{
    QDialog::changeEvent(pEvent);
    // Minimizing or restoring need not change the widget's size, so resizeEvent alone could miss
    // it. A change that does both sends WM_SIZE twice, which handlers must bear.
    if (pEvent->type() == QEvent::WindowStateChange)
        SendSize();
}

void DialogWidget::showEvent(QShowEvent* pEvent)
{
    QDialog::showEvent(pEvent);
    // Before the window is shown its frame is not known and counts as nothing, so the minimum is
    // worked out again here and after later size changes.
    UpdateMinimumSize();
}

void DialogWidget::paintEvent(QPaintEvent* pEvent)
{
    // Lent to DefaultProcessing for the length of this call, then cleared, because Qt's event does
    // not outlive it. A program that handles WM_PAINT without passing it on replaces the default
    // painting.
    m_pPaintEvent = pEvent;
    m_pDialog->WindowProc(WM_PAINT, 0, 0);
    m_pPaintEvent = nullptr;
}

void DialogWidget::contextMenuEvent(QContextMenuEvent* pEvent)
{
    pEvent->accept();
    ShowSystemMenu(pEvent->globalPos());
}

void DialogWidget::ShowSystemMenu(const QPoint& globalPos)
{
    auto* pMenu = new QMenu(this);
    pMenu->setObjectName(QStringLiteral("systemMenu"));
    // popup() returns while the menu is still open, so the menu cannot live on the stack; it
    // deletes itself when closed, and each call builds a new one from the current state.
    pMenu->setAttribute(Qt::WA_DeleteOnClose);
    const bool bChinese = QLocale().language() == QLocale::Chinese;
    auto addItem = [this, pMenu](UINT_PTR nID, const QString& text, bool bEnabled)
    {
        QAction* pAction = pMenu->addAction(text);
        pAction->setData(QVariant::fromValue<qulonglong>(nID));
        pAction->setEnabled(bEnabled);
        // Once the menu has gone, as the system posts the command.
        connect(pAction, &QAction::triggered, this,
                [this, nID]
                {
                    QMetaObject::invokeMethod(
                        this, [this, nID] { m_pDialog->WindowProc(WM_SYSCOMMAND, nID, 0); },
                        Qt::QueuedConnection);
                });
    };
    auto standardText = [bChinese](const char* pszEnglish, const char* pszChinese)
    { return QString::fromUtf8(bChinese ? pszChinese : pszEnglish); };

    const bool bMinimized = isMinimized();
    const bool bMaximized = isMaximized();
    if (m_bMinimizeBox || m_bMaximizeBox)
        addItem(SC_RESTORE, standardText("&Restore", "还原(&R)"), bMinimized || bMaximized);
    addItem(SC_MOVE, standardText("&Move", "移动(&M)"), !bMaximized);
    if (m_bResizable)
        addItem(SC_SIZE, standardText("&Size", "大小(&S)"), !bMinimized && !bMaximized);
    if (m_bMinimizeBox)
        addItem(SC_MINIMIZE, standardText("Mi&nimize", "最小化(&N)"), !bMinimized);
    if (m_bMaximizeBox)
        addItem(SC_MAXIMIZE, standardText("Ma&ximize", "最大化(&X)"), !bMaximized);
    pMenu->addSeparator();
    // The part after the tab is only displayed beside the item; the key itself is handled in
    // keyPressEvent.
    addItem(SC_CLOSE, standardText("&Close\tAlt+F4", "关闭(&C)\tAlt+F4"), true);
    for (const SystemMenuItems::Item& item : m_systemMenuItems.items)
    {
        if (item.nFlags & MF_SEPARATOR)
            pMenu->addSeparator();
        else
            addItem(item.nID, QString::fromStdString(item.text), true);
    }
    pMenu->popup(globalPos);
}

void DialogWidget::dragEnterEvent(QDragEnterEvent* pEvent)
{
    // Called for what it does to the event; the paths it returns matter only at the drop.
    TakeDrop(pEvent);
}

void DialogWidget::dragMoveEvent(QDragMoveEvent* pEvent)
{
    TakeDrop(pEvent);
}

void DialogWidget::dropEvent(QDropEvent* pEvent)
{
    std::vector<std::string> paths = TakeDrop(pEvent);
    if (paths.empty())
        return;
    m_pDialog->WindowProc(WM_DROPFILES, reinterpret_cast<WPARAM>(CreateDrop(std::move(paths))), 0);
}

LRESULT backend::DefaultWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Casts the widget itself instead of using FromHandle, which would climb from a control to its
    // dialog: a WM_CLOSE meant for a control would then cancel the whole dialog. Other handles get
    // 0.
    DialogWidget* pWindow = dynamic_cast<DialogWidget*>(DialogWidget::WidgetFromHandle(hWnd));
    return pWindow ? pWindow->DefaultProcessing(message, wParam, lParam) : 0;
}

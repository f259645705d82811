/*
 * Turns a dialog template into Qt widgets. The font comes first, because DialogUnits measures it
 * and CreateControl needs those units to place each item. CreateControl chooses the widget from
 * the item's class name and style bits, then takes every kind through the same last steps for
 * focus, id, place and visibility. Clicks on buttons and notifying labels come back through
 * fnNotify.
 */
#include "framework/qt/template_widgets.h"

#include "framework/controls.h"
#include "framework/gdi.h"
#include "framework/qt/resources.h"
#include "framework/qt/results_view.h"
#include "framework/qt/text_field.h"
#include "framework/res_file.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>

#include <cmath>
#include <utility>

namespace
{
// The product is formed as a double, so it cannot overflow an int. The result goes to the nearest
// integer, halves away from zero: 7 * 6 / 4 is 10.5 and gives 11.
int MulDiv(int nNumber, int nNumerator, int nDenominator)
{
    return static_cast<int>(std::lround(static_cast<double>(nNumber) * nNumerator / nDenominator));
}

// "&&" shows one ampersand; a single one marks the next character as the
// mnemonic, which a label has no use for here.
QString WithoutMnemonic(const QString& text)
{
    QString result;
    for (qsizetype i = 0; i < text.size(); ++i)
    {
        // Skips the ampersand and takes the next character unseen, so the second of a pair is not
        // read as a new mark: "Save && E&xit" becomes "Save & Exit". An ampersand at the very end
        // has nothing to mark and stays.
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
    // An ignored press would go on to the parent, which would then get the release too; accepting
    // it brings the release here.
    void mousePressEvent(QMouseEvent* pEvent) override { pEvent->accept(); }
    void mouseReleaseEvent(QMouseEvent* pEvent) override
    {
        // A release outside the label cancels the click, as with a button.
        if (pEvent->button() == Qt::LeftButton && rect().contains(pEvent->position().toPoint()))
            m_fnClicked();
    }
};
} // namespace

DialogUnits::DialogUnits(const QFont& font)
{
    QFontMetrics metrics(font);
    int nWidth = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The width covers 52 letters, so dividing by 26 gives twice the average, and adding 1 before
    // halving rounds it: 390 pixels give 15, then 8.
    m_cx = (nWidth / 26 + 1) / 2;
    m_cy = metrics.height();
}

QRect DialogUnits::ToPixels(int x, int y, int cx, int cy) const
{
    // Place and size are rounded separately. With m_cx 7 and m_cy 15, a control of 50 by 14 units
    // is 88 by 26 pixels.
    return QRect(MulDiv(x, m_cx, 4), MulDiv(y, m_cy, 8), MulDiv(cx, m_cx, 4), MulDiv(cy, m_cy, 8));
}

QFont TemplateFont(const DLGTEMPLATEEX& dialogTemplate)
{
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
    return font;
}

QWidget* CreateControl(QWidget* pDialog, const DLGITEMTEMPLATEEX& item, const DialogUnits& units,
                       std::function<void(int nCode)> fnNotify)
{
    // Lower case, because window class names match whatever their case.
    const QString className =
        QString::fromStdU16String(ControlClassName(item.windowClass)).toLower();
    // A title given as a number names a resource: an SS_ICON static's icon.
    const QString text =
        item.title.bOrdinal ? QString() : QString::fromStdU16String(item.title.text);
    QRect geometry = units.ToPixels(item.x, item.y, item.cx, item.cy);
    QWidget* pWidget = nullptr;

    if (className == u"static")
    {
        QLabel* pLabel = nullptr;
        if (item.style & SS_NOTIFY)
        {
            auto* pClickable = new ClickableLabel(pDialog);
            // Only one branch of this function runs, so fnNotify is moved from at most once.
            pClickable->m_fnClicked = [fnNotify = std::move(fnNotify)] { fnNotify(STN_CLICKED); };
            pLabel = pClickable;
        }
        else
        {
            pLabel = new QLabel(pDialog);
        }
        if ((item.style & SS_TYPEMASK) == SS_ICON)
        {
            // Drawn at the standard icon size, which the control takes on.
            const int nSize = GetSystemMetrics(SM_CXICON);
            const QIcon icon = item.title.bOrdinal ? ResourceIcon(item.title.nOrdinal) : QIcon();
            pLabel->setPixmap(icon.pixmap(nSize, nSize));
            // Replaces the template's size but keeps its position; it takes effect through
            // setGeometry at the end.
            geometry.setSize(QSize(nSize, nSize));
        }
        else
        {
            pLabel->setText((item.style & SS_NOPREFIX) ? text : WithoutMnemonic(text));
            // Without this the label would guess the format and could render text that looks like
            // markup.
            pLabel->setTextFormat(Qt::PlainText);
            pLabel->setWordWrap(true);
            pLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        }
        pLabel->setFocusPolicy(Qt::NoFocus);
        pWidget = pLabel;
    }
    else if (className == u"edit" && !(item.style & ES_MULTILINE))
    {
        auto* pEdit = new TextField(text, pDialog);
        pEdit->setReadOnly(item.style & ES_READONLY);
        pEdit->setFrame(item.style & WS_BORDER);
        // Keeps a right-click with the field; a policy of no menu would hand it on to the parent.
        pEdit->setContextMenuPolicy(Qt::PreventContextMenu);
        pWidget = pEdit;
    }
    else if ((className == u"edit" || className == u"richedit") && (item.style & ES_READONLY))
    {
        // The results pane: lines arrive at its end and are never wrapped.
        auto* pView = new ResultsView(pDialog);
        pView->SetText(text.toStdString());
        pWidget = pView;
    }
    else if (className == u"msctls_progress32")
    {
        auto* pProgress = new QProgressBar(pDialog);
        pProgress->setRange(0, 100);
        pProgress->setValue(0);
        pProgress->setTextVisible(false);
        pWidget = pProgress;
    }
    else if (className == u"button")
    {
        auto* pButton = new QPushButton(WithoutMnemonic(text), pDialog);
        // Only a default push button of the template may become the default:
        // Enter elsewhere is the dialog's OK command.
        const bool bDefault = (item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
        // Qt makes buttons in a dialog auto-default unless told otherwise, and such a button
        // becomes the default when it gets the focus.
        pButton->setAutoDefault(bDefault);
        pButton->setDefault(bDefault);
        QObject::connect(pButton, &QPushButton::clicked, pDialog,
                         [fnNotify = std::move(fnNotify)] { fnNotify(BN_CLICKED); });
        pWidget = pButton;
    }
    else
    {
        // qFatal ends the process, so pWidget is set whenever the code below runs. A multi-line
        // edit that is not read-only ends here too.
        qFatal("the dialog template names a control this program has no use for: %s",
               qPrintable(className));
    }

    // Labels and progress bars take no focus and keep it so. Other controls without WS_TABSTOP can
    // still be clicked into, but Tab passes them by.
    if (pWidget->focusPolicy() != Qt::NoFocus)
        pWidget->setFocusPolicy((item.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
    pWidget->setAcceptDrops(false);
    // What finds it, as the system's GetDlgItem does.
    pWidget->setProperty("controlId", item.id);
    pWidget->setGeometry(geometry);
    // A child hidden explicitly stays hidden when the dialog is shown.
    pWidget->setVisible(item.style & WS_VISIBLE);
    return pWidget;
}

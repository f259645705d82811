#include "framework/qt/text_field.h"

#include "framework/qt/native_text.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>

TextField::TextField(const QString& text, QWidget* pParent) : QLineEdit(pParent)
{
    // The field takes its direction from its text unless told, and the
    // direction key is the one public way to tell it.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Direction_L, Qt::NoModifier);
    QLineEdit::keyPressEvent(&key);
    // Typing, where the field allows it, makes what it holds what it shows.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& edited) { m_text = edited; });
    SetText(text);
}

void TextField::SetText(const QString& text)
{
    m_text = text;
    setText(Shown(text));
}

void TextField::CopyTo(QClipboard::Mode mode) const
{
    if (hasSelectedText())
        QGuiApplication::clipboard()->setText(m_text.mid(selectionStart(), selectionLength()),
                                              mode);
}

void TextField::keyPressEvent(QKeyEvent* pEvent)
{
    if (pEvent->matches(QKeySequence::Copy))
    {
        CopyTo(QClipboard::Clipboard);
        return;
    }
    QLineEdit::keyPressEvent(pEvent);
    // Qt has put a selection made with the keys on X's primary selection as
    // it is shown; the text goes there instead.
    if (pEvent->isAccepted() && QGuiApplication::clipboard()->supportsSelection())
        CopyTo(QClipboard::Selection);
}

void TextField::mouseReleaseEvent(QMouseEvent* pEvent)
{
    QLineEdit::mouseReleaseEvent(pEvent);
    if (pEvent->button() == Qt::LeftButton && QGuiApplication::clipboard()->supportsSelection())
        CopyTo(QClipboard::Selection);
}

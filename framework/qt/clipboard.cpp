#include "framework/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

std::string AfxGetClipboardText(HWND)
{
    // The clipboard proper, not the text last selected with the mouse.
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard).toStdString();
}

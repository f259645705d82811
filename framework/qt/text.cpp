/*
 * Converts UTF-8 both ways; null reads as empty, and ToAnsi leaves LF alone.
 */
#include "framework/qt/text.h"

QString FromAnsi(const char* pszText)
{
    QString text = QString::fromUtf8(pszText ? pszText : "");
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

std::string ToAnsi(const QString& text)
{
    return text.toStdString();
}

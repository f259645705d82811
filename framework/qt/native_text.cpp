#include "framework/qt/native_text.h"

#include <QFile>

QString PathToNative(const char* pszPath)
{
    return QFile::decodeName(pszPath);
}

std::string PathFromNative(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QString TextToNative(const char* pszText)
{
    QString text = QString::fromUtf8(pszText ? pszText : "");
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

namespace
{
// The characters whose only job is to steer the bidirectional algorithm.
bool IsBidiControl(char16_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}
} // namespace

QString Shown(QString text)
{
    // Neutral in direction, and already what this program shows for bytes it
    // cannot show as they are.
    for (QChar& c : text)
        if (IsBidiControl(c.unicode()))
            c = QChar::ReplacementCharacter;
    return text;
}

#include "framework/shell.h"

#include "framework/qt/drop.h"

#include <QByteArray>
#include <QDesktopServices>
#include <QList>
#include <QMimeData>
#include <QUrl>

#include <cstring>

namespace
{
struct DropFiles
{
    std::vector<std::string> paths;
};

// file:///path or file://localhost/path; another host is not a local file.
bool LocalPath(const QByteArray& uri, std::string* pPath)
{
    static const QByteArray kScheme = "file://";
    if (!uri.startsWith(kScheme))
        return false;
    QByteArray rest = uri.mid(kScheme.size());
    if (rest.startsWith("localhost/"))
        rest = rest.mid(9);
    if (!rest.startsWith('/'))
        return false;
    QByteArray path = QByteArray::fromPercentEncoding(rest);
    if (path.contains('\0'))
        return false;
    *pPath = path.toStdString();
    return true;
}
} // namespace

std::vector<std::string> DroppedPaths(const QMimeData* pMimeData)
{
    std::vector<std::string> paths;
    if (!pMimeData || !pMimeData->hasFormat(QStringLiteral("text/uri-list")))
        return paths;
    // One URI per line, CR LF between them; lines starting with # are comments.
    for (QByteArray line : pMimeData->data(QStringLiteral("text/uri-list")).split('\n'))
    {
        line = line.trimmed();
        std::string path;
        if (!line.isEmpty() && !line.startsWith('#') && LocalPath(line, &path))
            paths.push_back(std::move(path));
    }
    return paths;
}

HDROP CreateDrop(std::vector<std::string> paths)
{
    return reinterpret_cast<HDROP>(new DropFiles{std::move(paths)});
}

UINT AfxDragQueryFile(HDROP hDrop, UINT iFile, char* pszFile, UINT cch)
{
    const DropFiles* pDrop = reinterpret_cast<const DropFiles*>(hDrop);
    if (iFile == 0xFFFFFFFF)
        return static_cast<UINT>(pDrop->paths.size());
    if (iFile >= pDrop->paths.size())
        return 0;
    const std::string& path = pDrop->paths[iFile];
    if (!pszFile)
        return static_cast<UINT>(path.size());
    if (cch == 0)
        return 0;
    size_t nCopied = std::min<size_t>(path.size(), cch - 1);
    std::memcpy(pszFile, path.data(), nCopied);
    pszFile[nCopied] = '\0';
    return static_cast<UINT>(nCopied);
}

void AfxDragFinish(HDROP hDrop)
{
    delete reinterpret_cast<DropFiles*>(hDrop);
}

void AfxShellExecute(HWND, const char* pszOperation, const char* pszFile, const char*, const char*,
                     int)
{
    if (pszOperation && std::strcmp(pszOperation, "open") == 0 && pszFile)
        QDesktopServices::openUrl(QUrl(QString::fromUtf8(pszFile)));
}

#include "framework/qt/drop_target.h"

#include <QByteArray>
#include <QDropEvent>
#include <QMimeData>

#include <algorithm>
#include <cctype>
#include <string_view>

namespace
{
bool EqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y)
                      {
                          return std::tolower(static_cast<unsigned char>(x)) ==
                                 std::tolower(static_cast<unsigned char>(y));
                      });
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The path of a file: address of a local file, as raw bytes (RFC 8089): file:/path,
// file:///path or file://localhost/path, scheme and host in any case. Not local:
// another host, or a path that starts "//" (a share on some host). Refused too: a
// path that is not absolute; a broken escape; an escaped '/' or NUL, which no name
// holds; a query or a fragment, since where a sender left a '?' or '#' of a name
// unescaped, the path before it would name another file.
bool LocalPath(std::string_view uri, std::string* pPath)
{
    constexpr std::string_view kScheme = "file:";
    if (uri.size() < kScheme.size() || !EqualNoCase(uri.substr(0, kScheme.size()), kScheme))
        return false;
    std::string_view rest = uri.substr(kScheme.size());
    if (rest.substr(0, 2) == "//")
    {
        rest.remove_prefix(2);
        size_t nPathStart = std::min(rest.find('/'), rest.size());
        std::string_view host = rest.substr(0, nPathStart);
        if (!host.empty() && !EqualNoCase(host, "localhost"))
            return false;
        rest.remove_prefix(nPathStart);
    }
    if (rest.empty() || rest[0] != '/' || rest.substr(0, 2) == "//")
        return false;

    // Qt decodes; the rules are ours: a query, a fragment, a control character,
    // a broken escape, or an escape that would make a slash or end the name,
    // and the address is not taken.
    for (size_t i = 0; i < rest.size(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(rest[i]);
        if (c == '?' || c == '#' || c < 0x20 || c == 0x7F)
            return false;
        if (c != '%')
            continue;
        const int nHigh = i + 2 < rest.size() ? HexDigit(rest[i + 1]) : -1;
        const int nLow = i + 2 < rest.size() ? HexDigit(rest[i + 2]) : -1;
        if (nHigh < 0 || nLow < 0 || nHigh * 16 + nLow == '/' || nHigh * 16 + nLow == 0)
            return false;
        i += 2;
    }
    const QByteArray path = QByteArray::fromPercentEncoding(
        QByteArray(rest.data(), static_cast<qsizetype>(rest.size())));
    pPath->assign(path.constData(), static_cast<size_t>(path.size()));
    return true;
}
} // namespace

std::vector<std::string> DroppedPaths(const QMimeData* pMimeData)
{
    std::vector<std::string> paths;
    const QString kUriList = QStringLiteral("text/uri-list");
    if (!pMimeData || !pMimeData->hasFormat(kUriList))
        return paths;
    const QByteArray data = pMimeData->data(kUriList);
    std::string_view list(data.constData(), static_cast<size_t>(data.size()));
    // Some senders end the list with NULs.
    while (!list.empty() && list.back() == '\0')
        list.remove_suffix(1);
    // One address a line (RFC 2483). Lines end in CR LF, but senders also end
    // them in a bare LF or CR; neither can be part of an address.
    constexpr std::string_view kBlanks = " \t";
    for (size_t nStart = 0; nStart < list.size();)
    {
        size_t nEnd = std::min(list.find_first_of("\r\n", nStart), list.size());
        std::string_view line = list.substr(nStart, nEnd - nStart);
        nStart = nEnd + 1;
        size_t nFirst = line.find_first_not_of(kBlanks);
        if (nFirst == std::string_view::npos)
            continue;
        line = line.substr(nFirst, line.find_last_not_of(kBlanks) + 1 - nFirst);
        std::string path;
        if (line[0] != '#' && LocalPath(line, &path))
            paths.push_back(std::move(path));
    }
    return paths;
}

std::vector<std::string> TakeDrop(QDropEvent* pEvent)
{
    std::vector<std::string> paths;
    if (pEvent->possibleActions() & Qt::CopyAction)
        paths = DroppedPaths(pEvent->mimeData());
    if (paths.empty())
    {
        pEvent->ignore();
        return paths;
    }
    pEvent->setDropAction(Qt::CopyAction);
    pEvent->accept();
    return paths;
}

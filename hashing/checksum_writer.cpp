/*
 * Turns stored results into checksum lines, a piece at a time. Next walks the store by index,
 * converts the stored path to UTF-8, has ListedPath shorten it and AppendChecksumLine format it.
 * Where the style takes backslashes as separators, they become slashes before the folder is
 * compared and before escaping is decided.
 */
#include "hashing/checksum_writer.h"

#include "hashing/result_line.h"

namespace
{
// With backslashes as separators, \\?\C:\a becomes C:/a, and \\?\UNC\srv\s becomes //srv/s. The
// UNC form is tested first because the shorter prefix matches it too.
std::string Slashed(std::string_view path, PathStyle style)
{
    std::string out(path);
    if (!style.bBackslashSeparates)
        return out;
    for (char& c : out)
    {
        if (c == '\\')
            c = '/';
    }
    // The long-path forms name the same file as the plain ones, which read better.
    if (out.compare(0, 8, "//?/UNC/") == 0)
        out.erase(2, 6);
    else if (out.compare(0, 4, "//?/") == 0)
        out.erase(0, 4);
    return out;
}

// Folds ASCII letters only; the bytes of other UTF-8 characters pass unchanged.
char Folded(char c, PathStyle style)
{
    return style.bIgnoreCase && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWith(std::string_view text, std::string_view start, PathStyle style)
{
    if (text.size() < start.size())
        return false;
    for (size_t i = 0; i < start.size(); ++i)
    {
        if (Folded(text[i], style) != Folded(start[i], style))
            return false;
    }
    return true;
}
} // namespace

void AppendChecksumLine(std::string& out, const unsigned char digest[16], std::string_view path)
{
    // The mark goes before the digest, so the path is searched before anything is appended.
    const bool bEscaped = path.find_first_of("\\\n\r") != std::string_view::npos;
    if (bEscaped)
        out += '\\';
    AppendDigestHex(out, digest);
    out += "  ";
    if (!bEscaped)
    {
        out.append(path);
    }
    else
    {
        for (char c : path)
        {
            if (c == '\\')
                out += "\\\\";
            else if (c == '\n')
                out += "\\n";
            else if (c == '\r')
                out += "\\r";
            else
                out += c;
        }
    }
    out += '\n';
}

std::string ListedPath(std::string_view path, std::string_view savedFile, PathStyle style)
{
    std::string listed = Slashed(path, style);
    std::string folder = Slashed(savedFile, style);
    // The last slash stays: for /a/sums.md5 the folder is /a/, so /a/b/x is listed as b/x while
    // /ab/x stays whole.
    folder.erase(folder.find_last_of('/') + 1); // npos + 1: no folder at all
    if (!folder.empty() && listed.size() > folder.size() && StartsWith(listed, folder, style))
        listed.erase(0, folder.size());
    return listed;
}

CChecksumWriter::CChecksumWriter(const CResultStore& store, std::string_view savedFile,
                                 const NameText& names, PathStyle style)
    : m_store(store), m_savedFile(savedFile), m_names(names), m_style(style)
{
}

bool CChecksumWriter::Next(std::string& out, size_t nBytes)
{
    if (m_iNext == m_store.Size())
        return false;
    // Counted from what out already holds; the last line may run past it, as lines are not split.
    const size_t nEnd = out.size() + nBytes;
    while (m_iNext < m_store.Size() && out.size() < nEnd)
    {
        std::string path = m_names.storedToUtf8(m_store.Path(m_iNext));
        AppendChecksumLine(out, m_store.Digest(m_iNext), ListedPath(path, m_savedFile, m_style));
        ++m_iNext;
    }
    return true;
}

/*
 * Brings listed names and stored paths to one form, then compares them by whole trailing parts.
 */
#include "hashing/listed_name.h"

std::string ComparableName(std::string_view name, PathStyle style)
{
    std::string out(name);
    for (char& c : out)
    {
        if (style.bBackslashSeparates && c == '\\')
            c = '/';
        else if (style.bIgnoreCase && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    // Runs after the separators are changed, so with kWindowsPathStyle the name ".\.\A.TXT"
    // becomes "a.txt".
    while (out.compare(0, 2, "./") == 0)
        out.erase(0, 2);
    return out;
}

bool PathEndsWithName(std::string_view path, std::string_view name)
{
    if (name.empty() || path.size() < name.size() || path.substr(path.size() - name.size()) != name)
        return false;
    // For path "/d/ab.txt" and name "b.txt", nBefore is 4 and path[3] is 'a', so there is no
    // match.
    const size_t nBefore = path.size() - name.size();
    return nBefore == 0 || path[nBefore - 1] == '/' || name[0] == '/';
}

std::string_view LastPart(std::string_view name)
{
    const size_t nSlash = name.find_last_of('/');
    return nSlash == std::string_view::npos ? name : name.substr(nSlash + 1);
}

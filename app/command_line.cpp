#include "app/command_line.h"

#include <cstdlib>
#include <cstring>

void QueueCommandLinePaths(const char* pszCmdLine, const PathQueue& queue)
{
    // Quote bytes (0x22) never occur inside a double-byte character of the ANSI
    // code page, so a byte-wise search is safe.
    char* pszCopy = strdup(pszCmdLine);
    if (!pszCopy)
        return;
    char* pszCursor = pszCopy;
    for (;;)
    {
        char* pszOpen = strchr(pszCursor, '"');
        if (!pszOpen || pszOpen[1] == '\0')
            break;
        char* pszPath = pszOpen + 1;
        char* pszClose = strchr(pszPath, '"');
        if (!pszClose)
            break;
        *pszClose = '\0';
        queue(pszPath);
        pszCursor = pszClose + 1;
        if (*pszCursor == '\0')
            break;
    }
    free(pszCopy);
}

void QueueArgumentPaths(int argc, const char* const argv[], const PathQueue& queue)
{
    for (int i = 1; i < argc; ++i)
        queue(argv[i]);
}

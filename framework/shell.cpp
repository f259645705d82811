#include "framework/backend.h"

#include <algorithm>
#include <cstring>

// The shell's portable half: what every back end's AfxDragQueryFile does with
// the name once it has it.

UINT AfxCopyDroppedName(const std::string& name, char* pszFile, UINT cch)
{
    if (!pszFile)
        return static_cast<UINT>(name.size());
    if (cch == 0)
        return 0;
    const size_t nCopied = std::min<size_t>(name.size(), cch - 1);
    std::memcpy(pszFile, name.data(), nCopied);
    pszFile[nCopied] = '\0';
    return static_cast<UINT>(nCopied);
}

#include "framework/win32/win32.h"

#include "framework/app.h"

#include <string>

// The program's resources, which the resource compiler built into the executable.

HICON CWinApp::LoadIcon(UINT nIDResource) const
{
    return LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(nIDResource));
}

std::string AfxLoadString(UINT nID)
{
    std::string text(256, '\0');
    for (;;)
    {
        int nLength =
            LoadStringA(GetModuleHandleA(nullptr), nID, text.data(), static_cast<int>(text.size()));
        // A string that filled the buffer may have been cut short.
        if (nLength < static_cast<int>(text.size()) - 1)
        {
            text.resize(nLength > 0 ? nLength : 0);
            return text;
        }
        text.resize(text.size() * 2);
    }
}

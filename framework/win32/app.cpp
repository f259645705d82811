#include "framework/win32/win32.h"

#include "framework/app.h"
#include "framework/win32/entry.h"

#include <string>

namespace
{
// The executable's file name without its extension.
std::string ProgramName()
{
    std::string path(MAX_PATH, '\0');
    DWORD nLength = 0;
    while ((nLength = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()))) ==
           path.size())
        path.resize(path.size() * 2);
    path.resize(nLength);
    std::string name = path.substr(path.find_last_of("\\/") + 1);
    size_t nDot = name.find_last_of('.');
    return nDot == std::string::npos || nDot == 0 ? name : name.substr(0, nDot);
}
} // namespace

HICON CWinApp::LoadIcon(UINT nIDResource) const
{
    return LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(nIDResource));
}

BOOL AfxInitRichEdit()
{
    // Kept for the life of the process: it registers the pane's window class.
    return LoadLibraryA("riched32.dll") != nullptr;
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

int AfxWinMain(const char* pszCmdLine)
{
    // The progress bar's class, in the version the manifest asks for.
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    CWinApp* pApp = AfxGetApp();
    if (!pApp)
        return 1;
    static const std::string name = ProgramName();
    if (!pApp->m_pszAppName)
        pApp->m_pszAppName = name.c_str();
    pApp->m_lpCmdLine = pszCmdLine;
    pApp->InitInstance();
    return 0;
}

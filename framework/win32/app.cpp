#include "framework/win32/win32.h"

#include "framework/app.h"
#include "framework/win32/entry.h"

#include <string>

namespace
{
CWinApp* g_pApp = nullptr;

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

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(const char* pszAppName) : m_pszAppName(pszAppName)
{
    g_pApp = this;
}

CWinApp::~CWinApp()
{
    if (g_pApp == this)
        g_pApp = nullptr;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

HICON CWinApp::LoadIcon(UINT nIDResource) const
{
    return LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(nIDResource));
}

void CWinApp::OnHelp()
{
    // The program ships no help of its own.
}

CWinApp* AfxGetApp()
{
    return g_pApp;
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
        int nLength = LoadStringA(GetModuleHandleA(nullptr), nID, text.data(),
                                  static_cast<int>(text.size()));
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

    if (!g_pApp)
        return 1;
    static const std::string name = ProgramName();
    if (!g_pApp->m_pszAppName)
        g_pApp->m_pszAppName = name.c_str();
    g_pApp->m_lpCmdLine = pszCmdLine;
    g_pApp->InitInstance();
    return 0;
}

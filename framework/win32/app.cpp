#include "framework/win32/win32.h"

#include "framework/app.h"
#include "framework/backend.h"
#include "framework/controls.h"
#include "framework/win32/entry.h"

#include <string>

namespace
{
std::string ExecutablePath()
{
    std::string path(MAX_PATH, '\0');
    DWORD nLength = 0;
    while ((nLength = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()))) ==
           path.size())
        path.resize(path.size() * 2);
    path.resize(nLength);
    return path;
}

// What this process has on the clipboard may be rendered only when asked for (the
// pane's copy is): the windows' orderly end renders it, an end of the process with
// its windows up would lose it.
bool OwnsClipboard()
{
    const HWND hOwner = GetClipboardOwner();
    DWORD nProcess = 0;
    return hOwner && GetWindowThreadProcessId(hOwner, &nProcess) &&
           nProcess == GetCurrentProcessId();
}
} // namespace

BOOL AfxInitRichEdit()
{
    // Kept for the life of the process: it registers the pane's window class.
    return LoadLibraryA("riched32.dll") != nullptr;
}

void EndProgramWith(HWND hWnd)
{
    const CWinApp* pApp = AfxGetApp();
    if (!hWnd || !pApp || !pApp->m_pMainWnd || pApp->m_pMainWnd->m_hWnd != hWnd || OwnsClipboard())
        return;
    ExitProcess(0);
}

int AfxWinMain(const char* pszCmdLine)
{
    // The progress bar's class, in the version the manifest asks for.
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    CWinApp* pApp = AfxStartApplication(ExecutablePath().c_str());
    if (!pApp)
        return 1;
    pApp->m_lpCmdLine = pszCmdLine;
    pApp->InitInstance();
    return 0;
}

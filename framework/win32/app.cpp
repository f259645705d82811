#include "framework/win32/win32.h"

#include "framework/app.h"
#include "framework/backend.h"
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
} // namespace

BOOL AfxInitRichEdit()
{
    // Kept for the life of the process: it registers the pane's window class.
    return LoadLibraryA("riched32.dll") != nullptr;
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

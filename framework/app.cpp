#include "framework/app.h"

#include "framework/backend.h"
#include "framework/window_op.h"

#include <string_view>

// Apart from the entry and the resources, because those belong to the back end.

namespace
{
CWinApp* g_pApp = nullptr;

// The executable's file name without its extension.
std::string ProgramName(std::string_view path)
{
#ifdef _WIN32
    constexpr std::string_view kSeparators = "\\/";
#else
    constexpr std::string_view kSeparators = "/";
#endif
    const size_t nSeparator = path.find_last_of(kSeparators);
    std::string_view name =
        nSeparator == std::string_view::npos ? path : path.substr(nSeparator + 1);
    const size_t nDot = name.find_last_of('.');
    return std::string(nDot == std::string_view::npos || nDot == 0 ? name : name.substr(0, nDot));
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

void CWinApp::OnHelp()
{
    // The program ships no help of its own.
}

CWinApp* AfxGetApp()
{
    return g_pApp;
}

CWinApp* AfxStartApplication(const char* pszExecutable)
{
    CWinApp* pApp = AfxGetApp();
    if (!pApp)
        return nullptr;
    // The application keeps pointing at its name for the life of the process.
    static const std::string name = ProgramName(pszExecutable ? pszExecutable : "");
    if (!pApp->m_pszAppName)
        pApp->m_pszAppName = name.c_str();
    return pApp;
}

const char* AfxMessageBoxCaption(const WindowOp& box)
{
    if (box.bFlag)
        return box.caption.c_str();
    return AfxGetApp() && AfxGetApp()->m_pszAppName ? AfxGetApp()->m_pszAppName : "";
}

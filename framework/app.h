// The application object. The back end owns the process's entry: it constructs
// nothing itself, finds the one CWinApp that the program defines as a global,
// fills in its command line and calls InitInstance once on the main thread. The
// process ends when InitInstance returns FALSE.
#pragma once

#include "framework/message_map.h"

#include <string>

class CWnd;

class CWinApp : public CCmdTarget
{
public:
    // pszAppName null: the executable's file name without its extension.
    explicit CWinApp(const char* pszAppName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance();
    // A shared icon from the program's resources, at the standard icon size.
    HICON LoadIcon(UINT nIDResource) const;

    // The window that owns dialogs and boxes opened without a parent.
    CWnd* m_pMainWnd = nullptr;
    // Windows: the raw command line after the program's own name, each quoted path
    // in the form the file search takes (framework/file_find.h); elsewhere null.
    const char* m_lpCmdLine = nullptr;
    // Elsewhere: the arguments as main() has them, argv[0] the program, byte for
    // byte as the system gave them (the shell has split and unquoted them).
    int m_argc = 0;
    const char* const* m_argv = nullptr;
    const char* m_pszAppName = nullptr;

    // The standard Help command's handler.
    void OnHelp();

    DECLARE_MESSAGE_MAP()
};

CWinApp* AfxGetApp();
// Readies the results pane's control class; what it returns is not needed.
BOOL AfxInitRichEdit();
// A string from the program's string table; empty when there is none.
std::string AfxLoadString(UINT nID);

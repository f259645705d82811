#include "app/kelomd5_app.h"

#include "app/command_line.h"
#include "ui/kelomd5_dlg.h"

CKelomd5App theApp;

// Neither back end sends ID_HELP: no window of the program has a Help button.
BEGIN_MESSAGE_MAP(CKelomd5App, CWinApp)
ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

BOOL CKelomd5App::InitInstance()
{
    AfxInitRichEdit();

    CKelomd5Dlg dlg;
    m_pMainWnd = &dlg;

    auto queue = [&dlg](const char* pszPath) { dlg.EnqueuePath(pszPath); };
    // Windows hands over the raw command line, in which only the double-quoted
    // parts are paths; other systems hand over the arguments, each one path.
    if (m_lpCmdLine)
        QueueCommandLinePaths(m_lpCmdLine, queue);
    else
        QueueArgumentPaths(m_argc, m_argv, queue);

    dlg.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
}

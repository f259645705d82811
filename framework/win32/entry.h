// The process's entry on this back end.
#pragma once

// Readies the program's CWinApp with the command line after the program's own
// name and runs its InitInstance. The process's exit code.
int AfxWinMain(const char* pszCmdLine);

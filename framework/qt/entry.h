// The process's entry on this back end, for main() and for tests that start
// the application as the desktop would.
#pragma once

class QApplication;

// Readies an application that Qt already runs: its name, its arguments and the
// desktop's language for Qt's own texts. argv[0] is the program.
void AfxInitApplication(QApplication& app, int argc, char* argv[]);
// Creates the Qt application, readies the program's CWinApp and runs its
// InitInstance. The process's exit code.
int AfxWinMain(int argc, char* argv[]);

#include "framework/app.h"

#include "framework/backend.h"
#include "framework/qt/entry.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <malloc.h>

BOOL AfxInitRichEdit()
{
    return TRUE;
}

void AfxInitApplication(QApplication& app, int argc, char* argv[])
{
    // Big blocks always come from the system and go back to it when freed.
    // Left to itself, glibc raises that threshold as big blocks are freed, and
    // what a check's list lets go of on the worker's threads then stays in
    // their arenas, which the pane, growing on this thread, never draws on:
    // checking a million lines held 50 MB more than dropping them did.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);

    // Message boxes name their buttons in the desktop's language.
    static QTranslator translator;
    if (translator.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&translator);

    CWinApp* pApp = AfxStartApplication(argc > 0 ? argv[0] : nullptr);
    if (!pApp)
        return;
    pApp->m_argc = argc;
    pApp->m_argv = argv;
}

int AfxWinMain(int argc, char* argv[])
{
    // Qt takes options such as -style out of the arguments it is given; here
    // every argument is a path, so Qt sees only the program's name.
    int nQtArgc = 1;
    QApplication app(nQtArgc, argv);
    AfxInitApplication(app, argc, argv);
    CWinApp* pApp = AfxGetApp();
    if (!pApp)
        return 1;
    pApp->InitInstance();
    return 0;
}

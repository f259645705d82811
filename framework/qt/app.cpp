#include "framework/app.h"

#include "framework/backend.h"
#include "framework/qt/entry.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

BOOL AfxInitRichEdit()
{
    return TRUE;
}

void AfxInitApplication(QApplication& app, int argc, char* argv[])
{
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

#include "framework/qt/resources.h"

#include "framework/app.h"
#include "framework/qt/resource_script.h"

#include <QDir>
#include <QFile>

#include <map>

namespace
{
const char kResourceDir[] = ":/resources/";

QByteArray ReadResource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("the program's resource %s is missing", qPrintable(path));
    return file.readAll();
}

const ResourceScript& Script()
{
    static const ResourceScript script = []
    {
        QDir dir(QString::fromLatin1(kResourceDir));
        QStringList scripts = dir.entryList({QStringLiteral("*.rc")}, QDir::Files);
        if (scripts.size() != 1)
            qFatal("the program must embed exactly one resource script under %s", kResourceDir);
        std::string header;
        for (const QString& name : dir.entryList({QStringLiteral("*.h")}, QDir::Files))
            header += ReadResource(dir.filePath(name)).toStdString() + "\n";
        ResourceScript parsed;
        std::string error;
        if (!ParseResourceScript(ReadResource(dir.filePath(scripts[0])).toStdString(), header,
                                 &parsed, &error))
            qFatal("the program's resource script is not valid: %s", error.c_str());
        return parsed;
    }();
    return script;
}

// Icons are shared and live as long as the process, as the system's do, and so
// does the table that holds them: destroyed at exit, it would lose them.
std::map<UINT, QIcon*>& LoadedIcons()
{
    static auto* pIcons = new std::map<UINT, QIcon*>;
    return *pIcons;
}
} // namespace

const DialogTemplate* FindDialogTemplate(UINT nID)
{
    auto it = Script().dialogs.find(static_cast<int>(nID));
    return it == Script().dialogs.end() ? nullptr : &it->second;
}

HICON ResourceIconHandle(UINT nID)
{
    QIcon*& pIcon = LoadedIcons()[nID];
    if (!pIcon)
    {
        auto it = Script().icons.find(static_cast<int>(nID));
        pIcon =
            it == Script().icons.end()
                ? new QIcon()
                : new QIcon(QString::fromLatin1(kResourceDir) + QString::fromStdString(it->second));
    }
    return reinterpret_cast<HICON>(pIcon);
}

QIcon ResourceIcon(UINT nID)
{
    return IconFromHandle(ResourceIconHandle(nID));
}

QIcon IconFromHandle(HICON hIcon)
{
    return hIcon ? *reinterpret_cast<QIcon*>(hIcon) : QIcon();
}

std::string AfxLoadString(UINT nID)
{
    auto it = Script().strings.find(static_cast<int>(nID));
    return it == Script().strings.end() ? std::string() : it->second;
}

HICON CWinApp::LoadIcon(UINT nIDResource) const
{
    return ResourceIconHandle(nIDResource);
}

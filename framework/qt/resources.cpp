/*
 * Serves dialog templates, icons and strings by numeric id out of the compiled resource file
 * embedded in the Qt program. The first lookup reads and indexes the whole file, and parses its
 * dialog templates; later lookups share that one read-only result. Icons and string blocks are
 * decoded on request, and icons are then cached as handles. An id that is absent yields null or an
 * empty value, while data that is present but unreadable ends the program through qFatal.
 */
#include "framework/qt/resources.h"

#include "framework/app.h"
#include "framework/qt/handles.h"
#include "framework/res_file.h"

#include <QFile>
#include <QImage>
#include <QPixmap>

#include <cstring>
#include <map>

namespace
{
struct CompiledResources
{
    // Must outlive the resources and stay unmodified: a detach or reallocation would leave their
    // views dangling.
    QByteArray bytes;
    std::vector<Resource> resources; // they point into bytes
    std::map<UINT, DLGTEMPLATEEX> dialogs;
};

const CompiledResources& Compiled()
{
    // A function-local static, so the lambda runs once, on first use, even if several threads
    // arrive together.
    static const CompiledResources compiled = []
    {
        CompiledResources c;
        QFile file(QStringLiteral(":/kelomd5.res"));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("the program's compiled resources are missing");
        c.bytes = file.readAll();
        std::string error;
        if (!ReadResFile(ResBytes(reinterpret_cast<const std::uint8_t*>(c.bytes.constData()),
                                  static_cast<std::size_t>(c.bytes.size())),
                         &c.resources, &error))
            qFatal("the program's compiled resources cannot be read: %s", error.c_str());
        for (const Resource& res : c.resources)
        {
            const RESOURCEHEADER& h = res.header;
            // Dialogs are keyed by number, so one named by a string is passed over.
            if (!h.TYPE.bOrdinal || h.TYPE.nOrdinal != kRtDialog || !h.NAME.bOrdinal)
                continue;
            if (!ReadDialogTemplate(res.data, &c.dialogs[h.NAME.nOrdinal], &error))
                qFatal("dialog template %u cannot be read: %s", h.NAME.nOrdinal, error.c_str());
        }
        // Moved or copied, a QByteArray keeps its bytes where they are, so the
        // resources' views into them hold.
        return c;
    }();
    return compiled;
}

// Resource names are 16-bit.
const Resource* Find(std::uint16_t nType, UINT nID)
{
    // Checked before the call, as narrowing would wrap: 0x10001 would otherwise find resource 1.
    return nID > 0xFFFF ? nullptr : FindResourceByOrdinal(Compiled().resources, nType, nID);
}

QImage IconImage(ResBytes data, UINT nID)
{
    if (IsPngImage(data))
    {
        QImage image = QImage::fromData(data.data(), static_cast<int>(data.size()), "PNG");
        if (image.isNull())
            qFatal("an image of icon %u is not a valid PNG", nID);
        return image;
    }
    IconPixels pixels;
    std::string error;
    if (!DecodeIconDib(data, &pixels, &error))
        qFatal("an image of icon %u cannot be read: %s", nID, error.c_str());
    QImage image(pixels.nWidth, pixels.nHeight, QImage::Format_ARGB32);
    for (int y = 0; y < pixels.nHeight; ++y)
        std::memcpy(image.scanLine(y), &pixels.argb[static_cast<std::size_t>(y) * pixels.nWidth],
                    static_cast<std::size_t>(pixels.nWidth) * 4);
    return image;
}

// Every image of the group, so that each size is drawn from its own.
QIcon LoadIconGroup(UINT nID)
{
    const Resource* pGroup = Find(kRtGroupIcon, nID);
    if (!pGroup)
        return QIcon();
    GRPICONDIR group;
    std::string error;
    if (!ReadIconGroup(pGroup->data, &group, &error))
        qFatal("icon %u cannot be read: %s", nID, error.c_str());
    QIcon icon;
    for (const GRPICONDIRENTRY& entry : group.idEntries)
    {
        const Resource* pImage = Find(kRtIcon, entry.nId);
        if (!pImage)
            qFatal("icon %u lacks its image %u", nID, entry.nId);
        icon.addPixmap(QPixmap::fromImage(IconImage(pImage->data, nID)));
    }
    return icon;
}

// Icons are shared and live as long as the process, as the system's do, and so
// does the table that holds them: destroyed at exit, it would lose them.
std::map<UINT, HICON>& LoadedIcons()
{
    static auto* pIcons = new std::map<UINT, HICON>;
    return *pIcons;
}

HICON ResourceIconHandle(UINT nID)
{
    // operator[] inserts a null handle for a new id, and the reference lets the line below fill it
    // in place. An id without an icon group also gets a handle, holding an empty QIcon, so the
    // result is not null.
    HICON& hIcon = LoadedIcons()[nID];
    if (!hIcon)
        hIcon = new HICON__{.icon = LoadIconGroup(nID)};
    return hIcon;
}
} // namespace

// The pointer leads into the shared table, so callers do not own it.
const DLGTEMPLATEEX* FindDialogTemplate(UINT nID)
{
    auto it = Compiled().dialogs.find(nID);
    return it == Compiled().dialogs.end() ? nullptr : &it->second;
}

QIcon ResourceIcon(UINT nID)
{
    return IconOf(ResourceIconHandle(nID));
}

std::string AfxLoadString(UINT nID)
{
    // Strings come in blocks of sixteen.
    const Resource* pBlock = nID > 0xFFFF ? nullptr : Find(kRtString, nID / 16 + 1);
    if (!pBlock)
        return std::string();
    std::array<std::u16string, 16> strings;
    std::string error;
    if (!ReadStringBlock(pBlock->data, &strings, &error))
        qFatal("the string table's block %u cannot be read: %s", nID / 16 + 1, error.c_str());
    return QString::fromStdU16String(strings[nID % 16]).toStdString();
}

HICON CWinApp::LoadIcon(UINT nIDResource) const
{
    return ResourceIconHandle(nIDResource);
}

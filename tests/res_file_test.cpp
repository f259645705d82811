// The reader of compiled resources against what the resource compiler wrote:
// the program's own .res file, read field by field and compared with
// tests/resources.json (which the Windows executable's check reads too), every
// icon image decoded and compared with its drawing; then damaged copies of it,
// which must be refused cleanly. Qt is used here only to read the JSON and the
// drawings.
#include "framework/afx.h"
#include "framework/res_file.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace
{
// Uses EXPECT because ASSERT needs a function that returns void; a file that cannot be opened is
// reported and gives an empty vector.
std::vector<std::uint8_t> ReadBytes(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray bytes = file.readAll();
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// Read once and kept until the program ends. The resources read from it point into these bytes, so
// they must neither move nor change; tests that damage data work on copies.
const std::vector<std::uint8_t>& ResFile()
{
    static const std::vector<std::uint8_t> bytes = ReadBytes(QStringLiteral(KELOMD5_RES_FILE));
    return bytes;
}

// Parsed once, on first use. If parsing fails the object is empty, and the lookups in it give
// undefined values.
const QJsonObject& Expected()
{
    static const QJsonObject expected = []
    {
        QFile file(QStringLiteral(KELOMD5_SOURCE_DIR "/tests/resources.json"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QJsonParseError error;
        QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        return document.object();
    }();
    return expected;
}

// Expected text with {title} replaced by the JSON's own title entry. A value that is not a string
// gives an empty text.
QString Text(const QJsonValue& value)
{
    return value.toString().replace(QStringLiteral("{title}"), Expected()["title"].toString());
}

QString Text(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}

// Base 0 takes the base from the prefix: "0x10" is 16, "16" is 16 and "010" is 8. Text that is no
// number is reported and counts as 0.
std::uint32_t Number(const QString& text)
{
    bool bOk = false;
    const std::uint32_t value = text.toUInt(&bOk, 0);
    EXPECT_TRUE(bOk) << text.toStdString();
    return value;
}

// The OR of the named styles' values.
std::uint32_t Styles(const QJsonValue& names)
{
    std::uint32_t value = 0;
    for (const QJsonValue& name : names.toArray())
    {
        // A name missing from the constants gives an undefined value, reported here by name;
        // Number would only see an empty text.
        const QJsonValue constant = Expected()["constants"][name.toString()];
        EXPECT_TRUE(constant.isString()) << "no value for " << name.toString().toStdString();
        value |= Number(constant.toString());
    }
    return value;
}

// Each call parses afresh, but the data of the resources stays valid after the vector is gone, as
// it lies in the static bytes of ResFile.
std::vector<Resource> ReadProgramResources()
{
    std::vector<Resource> resources;
    std::string error;
    EXPECT_TRUE(ReadResFile(ResFile(), &resources, &error)) << error;
    return resources;
}

// A resource named by text counts as -1, so it shows up as an extra entry beside the expected ids.
// Being a set, it holds an id once even if several resources share it.
std::set<int> NamesOfType(const std::vector<Resource>& resources, std::uint16_t nType)
{
    std::set<int> names;
    for (const Resource& res : resources)
        if (res.header.TYPE.bOrdinal && res.header.TYPE.nOrdinal == nType)
            names.insert(res.header.NAME.bOrdinal ? res.header.NAME.nOrdinal : -1);
    return names;
}

// Styles are compared in this form so that a failure shows their bits: 16 reads 0x00000010.
std::string Hex(std::uint32_t value)
{
    return QString::asprintf("0x%08X", value).toStdString();
}

// Compares one control with its JSON entry. The checks do not stop at the first difference, so one
// run lists everything wrong with the control.
void ExpectControl(const DLGITEMTEMPLATEEX& item, const QJsonObject& e)
{
    EXPECT_EQ(item.helpID, 0u);
    EXPECT_EQ(Hex(item.exStyle), Hex(Styles(e["exStyle"])));
    EXPECT_EQ(Hex(item.style), Hex(Styles(e["style"])));
    const QJsonArray rect = e["rect"].toArray();
    EXPECT_EQ(
        (std::array<int, 4>{item.x, item.y, item.cx, item.cy}),
        (std::array<int, 4>{rect[0].toInt(), rect[1].toInt(), rect[2].toInt(), rect[3].toInt()}));
    EXPECT_EQ(item.id, e["id"].toInt());
    // Window class names ignore case on Windows, so both sides are lowered first.
    EXPECT_EQ(Text(ControlClassName(item.windowClass)).toLower().toStdString(),
              e["class"].toString().toLower().toStdString());
    // An icon control's title is the number of an icon resource; every other control must have
    // text there.
    if (e.contains("icon"))
    {
        EXPECT_TRUE(item.title.bOrdinal);
        EXPECT_EQ(item.title.nOrdinal, e["icon"].toInt());
    }
    else
    {
        EXPECT_FALSE(item.title.bOrdinal);
        // JSON null marks a text whose wording is left open, though it may not be blank. A missing
        // key is not null and so demands an empty text.
        if (e["text"].isNull())
            EXPECT_FALSE(Text(item.title.text).trimmed().isEmpty());
        else
            EXPECT_EQ(Text(item.title.text).toStdString(), Text(e["text"]).toStdString());
    }
    // No control may carry creation data.
    EXPECT_EQ(item.extraCount, 0);
}

TEST(ResFile, DialogTemplatesHoldEveryFieldOfTheScript)
{
    const std::vector<Resource> resources = ReadProgramResources();
    std::set<int> expectedIds;
    for (const QJsonValue& value : Expected()["dialogs"].toArray())
    {
        const QJsonObject e = value.toObject();
        SCOPED_TRACE(e["name"].toString().toStdString());
        // Entered before the lookup, so the set holds each dialog the JSON lists when the final
        // comparison is made.
        expectedIds.insert(e["id"].toInt());
        const Resource* pRes = FindResourceByOrdinal(resources, kRtDialog, e["id"].toInt());
        // Stops the test here, as everything below dereferences the pointer.
        ASSERT_TRUE(pRes);
        EXPECT_EQ(pRes->header.LanguageId, e["language"].toInt());

        DLGTEMPLATEEX t;
        std::string error;
        ASSERT_TRUE(ReadDialogTemplate(pRes->data, &t, &error)) << error;
        // Version 1 followed by 0xFFFF is what tells an extended template from a plain
        // DLGTEMPLATE.
        EXPECT_EQ(t.dlgVer, 1);
        EXPECT_EQ(t.signature, 0xFFFF);
        EXPECT_EQ(t.helpID, 0u);
        EXPECT_EQ(Hex(t.exStyle), Hex(Styles(e["exStyle"])));
        EXPECT_EQ(Hex(t.style), Hex(Styles(e["style"])));
        const QJsonArray rect = e["rect"].toArray();
        EXPECT_EQ((std::array<int, 4>{t.x, t.y, t.cx, t.cy}),
                  (std::array<int, 4>{rect[0].toInt(), rect[1].toInt(), rect[2].toInt(),
                                      rect[3].toInt()}));
        // Both fields hold either an ordinal or a text; absent means neither.
        EXPECT_FALSE(t.menu.bOrdinal || !t.menu.text.empty()) << "a menu";
        EXPECT_FALSE(t.windowClass.bOrdinal || !t.windowClass.text.empty()) << "a class";
        EXPECT_EQ(Text(t.title).toStdString(), Text(e["caption"]).toStdString());
        const QJsonObject font = e["font"].toObject();
        EXPECT_EQ(Text(t.typeface).toStdString(), font["typeface"].toString().toStdString());
        EXPECT_EQ(t.pointsize, font["pointSize"].toInt());
        EXPECT_EQ(t.weight, font["weight"].toInt());
        // Any nonzero value means italic, so it is reduced to a bool before the comparison.
        EXPECT_EQ(t.italic != 0, font["italic"].toBool());
        EXPECT_EQ(t.charset, font["charset"].toInt());

        const QJsonArray controls = e["controls"].toArray();
        EXPECT_EQ(t.cDlgItems, controls.size());
        // The header's count was checked above; this is the number of items really read. It must
        // match before the loop, which indexes t.items by the JSON's count.
        ASSERT_EQ(t.items.size(), static_cast<size_t>(controls.size()));
        for (qsizetype i = 0; i < controls.size(); ++i)
        {
            SCOPED_TRACE("control " + std::to_string(i + 1));
            // Matched by position, not by id, so a changed order fails even when every control is
            // present.
            ExpectControl(t.items[i], controls[i].toObject());
        }
    }
    // The loop only looks up dialogs that the JSON names; this catches one in the program that the
    // JSON lacks.
    EXPECT_EQ(NamesOfType(resources, kRtDialog), expectedIds);
}

TEST(ResFile, StringTableHoldsEveryStringAndNoOther)
{
    const std::vector<Resource> resources = ReadProgramResources();
    const QJsonObject expected = Expected()["strings"].toObject();
    std::map<int, std::string> strings;
    for (const Resource& res : resources)
    {
        if (!res.header.TYPE.bOrdinal || res.header.TYPE.nOrdinal != kRtString)
            continue;
        // The string ids are worked out from the block's number, so a block named by text cannot
        // be placed.
        ASSERT_TRUE(res.header.NAME.bOrdinal);
        EXPECT_EQ(res.header.LanguageId, expected["language"].toInt());
        std::array<std::u16string, 16> block;
        std::string error;
        ASSERT_TRUE(ReadStringBlock(res.data, &block, &error)) << error;
        // Block n holds the ids from (n - 1) * 16 on: slot 4 of block 7 is string 6 * 16 + 4 =
        // 100. A block has 16 slots whether used or not, and an empty one counts as no string.
        for (int i = 0; i < 16; ++i)
            if (!block[i].empty())
                strings[(res.header.NAME.nOrdinal - 1) * 16 + i] = Text(block[i]).toStdString();
    }
    std::map<int, std::string> expectedStrings;
    const QJsonObject table = expected["table"].toObject();
    for (auto it = table.begin(); it != table.end(); ++it)
        expectedStrings[it.key().toInt()] = Text(it.value()).toStdString();
    // Comparing whole maps catches a missing, an extra and an altered string alike.
    EXPECT_EQ(strings, expectedStrings);
}

// An image as straight ARGB, top row first, for comparing pixel for pixel.
std::vector<std::uint32_t> Pixels(const QImage& image)
{
    // Brings palette, premultiplied and other formats to one layout, 0xAARRGGBB, the same that
    // DecodeIconDib yields.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < argb.height(); ++y)
    {
        const auto* pRow = reinterpret_cast<const std::uint32_t*>(argb.constScanLine(y));
        pixels.insert(pixels.end(), pRow, pRow + argb.width());
    }
    return pixels;
}

// Where a pixel is fully transparent, its colour is no part of the picture.
std::vector<std::uint32_t> Visible(std::vector<std::uint32_t> pixels)
{
    // Works on its own copy. 0x00060504 becomes 0, while 0x01060504 keeps its colour because it
    // still shows a little.
    for (std::uint32_t& pixel : pixels)
        if ((pixel >> 24) == 0)
            pixel = 0;
    return pixels;
}

// Checks the layout of an uncompressed icon image, 32-bit colour rows followed by a 1-bit mask,
// from its header and total size alone; the pixels are compared by the caller.
void ExpectBitmapWithMask(const GRPICONDIRENTRY& entry, ResBytes image)
{
    // The width is a single byte, so 256 is stored as 0.
    const int nSide = entry.bWidth == 0 ? 256 : entry.bWidth;
    EXPECT_FALSE(IsPngImage(image));
    EXPECT_EQ(entry.wPlanes, 1);
    EXPECT_EQ(entry.bColorCount, 0);
    // Guards the memcpy below, and returns from this helper only; the caller goes on.
    ASSERT_GE(image.size(), 40u);
    // The fourth number is copied but not compared. Copying avoids reading 32-bit values at an
    // address that may not be aligned for them.
    std::int32_t header[4];
    std::memcpy(header, image.data(), sizeof header);
    // BITMAPINFOHEADER: its size, the width, the height of the colour rows and the mask's.
    EXPECT_EQ((std::array<int, 3>{header[0], header[1], header[2]}),
              (std::array<int, 3>{40, nSide, 2 * nSide}));
    // One bit per pixel, each row rounded up to 32 bits: for 48 pixels (48 + 31) / 32 * 4 = 8
    // bytes.
    const size_t nMaskStride = (nSide + 31) / 32 * 4;
    // For a side of 48 this is 40 + 9216 + 384 = 9640 bytes.
    EXPECT_EQ(image.size(), 40 + size_t(nSide) * nSide * 4 + nMaskStride * nSide);
}

TEST(ResFile, IconGroupsHoldEveryImageAsDrawn)
{
    const std::vector<Resource> resources = ReadProgramResources();
    const QJsonObject icons = Expected()["icons"].toObject();
    // The order in the .res file counts: the first icon group met must be the one that the JSON
    // calls first.
    const Resource* pFirst = nullptr;
    for (const Resource& res : resources)
        if (!pFirst && res.header.TYPE.bOrdinal && res.header.TYPE.nOrdinal == kRtGroupIcon)
            pFirst = &res;
    ASSERT_TRUE(pFirst);
    EXPECT_EQ(pFirst->header.NAME.nOrdinal, icons["first"].toInt()) << "the shell's icon";

    std::set<int> expectedIds;
    for (const QJsonValue& value : icons["groups"].toArray())
    {
        const QJsonObject e = value.toObject();
        SCOPED_TRACE(e["name"].toString().toStdString());
        expectedIds.insert(e["id"].toInt());
        const Resource* pRes = FindResourceByOrdinal(resources, kRtGroupIcon, e["id"].toInt());
        ASSERT_TRUE(pRes);
        EXPECT_EQ(pRes->header.LanguageId, e["language"].toInt());
        GRPICONDIR group;
        std::string error;
        ASSERT_TRUE(ReadIconGroup(pRes->data, &group, &error)) << error;

        // Pairs of size and bit count. Multisets, so that an image present twice does not pass for
        // one.
        std::multiset<std::pair<int, int>> expectedImages, images;
        for (const QJsonValue& image : e["images"].toArray())
            expectedImages.insert({image["size"].toInt(), image["bitCount"].toInt()});
        for (const GRPICONDIRENTRY& entry : group.idEntries)
        {
            const int nSide = entry.bWidth == 0 ? 256 : entry.bWidth;
            SCOPED_TRACE("image " + std::to_string(nSide));
            images.insert({nSide, entry.wBitCount});
            EXPECT_EQ(entry.bHeight, entry.bWidth);
            // The group is only a directory; each image is a resource of its own, found by the id
            // in the entry.
            const Resource* pImage = FindResourceByOrdinal(resources, kRtIcon, entry.nId);
            ASSERT_TRUE(pImage);
            // The directory repeats the image's size, and the two must agree.
            ASSERT_EQ(pImage->data.size(), entry.dwBytesInRes);
            if (e["format"].toString() == u"bitmap with mask")
                ExpectBitmapWithMask(entry, pImage->data);

            std::vector<std::uint32_t> pixels;
            // An icon image comes in one of two encodings. Qt decodes the PNG ones and
            // DecodeIconDib the bitmaps; both end as ARGB with the top row first, so one
            // comparison serves both.
            if (IsPngImage(pImage->data))
            {
                pixels = Pixels(
                    QImage::fromData(pImage->data.data(), static_cast<int>(pImage->data.size())));
            }
            else
            {
                IconPixels decoded;
                ASSERT_TRUE(DecodeIconDib(pImage->data, &decoded, &error)) << error;
                EXPECT_EQ(decoded.nWidth, nSide);
                EXPECT_EQ(decoded.nHeight, nSide);
                pixels = decoded.argb;
            }
            QString picture = e["pictures"].toString();
            // One pattern serves all sizes of a group, with the side in pixels put in place of
            // {size}.
            picture.replace(QStringLiteral("{size}"), QString::number(nSide));
            const QImage drawing(QStringLiteral(KELOMD5_SOURCE_DIR "/") + picture);
            ASSERT_FALSE(drawing.isNull()) << picture.toStdString();
            EXPECT_EQ(drawing.size(), QSize(nSide, nSide));
            // Compared as a bool, so a mismatch prints the picture's name and not the pixel
            // values. Visible is applied to both sides, since the colour under a fully transparent
            // pixel may differ.
            EXPECT_TRUE(Visible(pixels) == Visible(Pixels(drawing)))
                << "the image differs from " << picture.toStdString();
        }
        EXPECT_EQ(images, expectedImages);
    }
    // Finds icon groups in the program that the JSON does not list.
    EXPECT_EQ(NamesOfType(resources, kRtGroupIcon), expectedIds);
}

// The back end tests styles with these; a wrong value would build a wrong window.
TEST(ResFile, StyleConstantsAreTheSystemsValues)
{
    // clang-format off
    const std::pair<const char*, std::uint32_t> kConstants[] = {
        {"WS_POPUP", WS_POPUP}, {"WS_CHILD", WS_CHILD}, {"WS_VISIBLE", WS_VISIBLE},
        {"WS_BORDER", WS_BORDER}, {"WS_SYSMENU", WS_SYSMENU}, {"WS_THICKFRAME", WS_THICKFRAME},
        {"WS_TABSTOP", WS_TABSTOP}, {"WS_MINIMIZEBOX", WS_MINIMIZEBOX},
        {"WS_MAXIMIZEBOX", WS_MAXIMIZEBOX}, {"WS_EX_ACCEPTFILES", WS_EX_ACCEPTFILES},
        {"DS_SETFONT", DS_SETFONT}, {"SS_ICON", SS_ICON}, {"SS_NOPREFIX", SS_NOPREFIX},
        {"SS_NOTIFY", SS_NOTIFY}, {"ES_MULTILINE", ES_MULTILINE}, {"ES_READONLY", ES_READONLY},
        {"BS_DEFPUSHBUTTON", BS_DEFPUSHBUTTON},
    };
    // clang-format on
    for (const auto& [pszName, value] : kConstants)
        EXPECT_EQ(Hex(value), Hex(Number(Expected()["constants"][pszName].toString()))) << pszName;
}

// ---- Damaged input ------------------------------------------------------------

// Cut short anywhere, each structure is refused with a message; nothing is read
// outside the bytes (the sanitizer build watches that).
TEST(ResFile, EveryTruncatedStructureIsRefused)
{
    const std::vector<Resource> resources = ReadProgramResources();
    auto expectEveryCutRefused = [](ResBytes data, auto read, const char* pszWhat)
    {
        // Runs from no bytes at all to one byte short; the full length is left out because it
        // reads well.
        for (size_t n = 0; n < data.size(); ++n)
        {
            // A new string for each cut, so a message left by an earlier refusal cannot satisfy
            // the check.
            std::string error;
            EXPECT_FALSE(read(data.first(n), &error)) << pszWhat << " cut at " << n;
            EXPECT_FALSE(error.empty()) << pszWhat << " cut at " << n;
        }
    };
    for (const Resource& res : resources)
    {
        // Types without a case here are passed over.
        switch (res.header.TYPE.nOrdinal)
        {
        case kRtDialog:
            expectEveryCutRefused(
                res.data,
                [](ResBytes b, std::string* e)
                {
                    DLGTEMPLATEEX t;
                    return ReadDialogTemplate(b, &t, e);
                },
                "dialog template");
            break;
        case kRtString:
            expectEveryCutRefused(
                res.data,
                [](ResBytes b, std::string* e)
                {
                    std::array<std::u16string, 16> s;
                    return ReadStringBlock(b, &s, e);
                },
                "string block");
            break;
        case kRtGroupIcon:
            expectEveryCutRefused(
                res.data,
                [](ResBytes b, std::string* e)
                {
                    GRPICONDIR g;
                    return ReadIconGroup(b, &g, e);
                },
                "icon group");
            break;
        case kRtIcon:
            // The smallest image is enough: every cut of the big ones reads the same code.
            if (res.data.size() < 2000 && !IsPngImage(res.data))
                expectEveryCutRefused(
                    res.data,
                    [](ResBytes b, std::string* e)
                    {
                        IconPixels p;
                        return DecodeIconDib(b, &p, e);
                    },
                    "icon image");
            break;
        }
    }
}

// Cut at a resource's end (its padding there or not), the file reads as the
// resources before the cut; cut anywhere else around a header, it is refused.
TEST(ResFile, TruncatedFileReadsWholeResourcesOrIsRefused)
{
    const std::vector<std::uint8_t>& bytes = ResFile();
    const std::vector<Resource> resources = ReadProgramResources();
    // A cut between these two positions, both included, loses no resource.
    struct End
    {
        size_t nData;   // where the resource's data ends
        size_t nPadded; // and its padding
    };
    std::vector<End> ends = {{32, 32}}; // the empty resource that opens the file
    for (const Resource& res : resources)
    {
        // Works only because the resource's data points into the very bytes that ResFile returned;
        // with copied data the subtraction would be meaningless.
        const size_t nEnd = res.data.data() - bytes.data() + res.data.size();
        // Rounds up to a multiple of 4: data ending at 33 is padded to 36, data ending at 36 has
        // no padding.
        ends.push_back({nEnd, (nEnd + 3) / 4 * 4});
    }
    for (const End& end : ends)
    {
        // Tries the cuts from 40 bytes before each end to 79 after it, which takes in the last
        // data bytes and the start of the next header. The lower limit stops at 0 since size_t
        // cannot go below it, and the + 1 lets the uncut file be tried too.
        for (size_t n = end.nPadded > 40 ? end.nPadded - 40 : 0;
             n < std::min(bytes.size() + 1, end.nPadded + 80); ++n)
        {
            std::vector<Resource> read;
            std::string error;
            const bool bRead = ReadResFile(ResBytes(bytes).first(n), &read, &error);
            const auto it =
                std::find_if(ends.begin(), ends.end(),
                             [n](const End& e) { return e.nData <= n && n <= e.nPadded; });
            // The cut falls inside a header or inside data.
            if (it == ends.end())
            {
                EXPECT_FALSE(bRead) << "cut at " << n;
                EXPECT_FALSE(error.empty()) << "cut at " << n;
            }
            else
            {
                EXPECT_TRUE(bRead) << "cut at " << n << ": " << error;
                // The position in ends is the number of resources before the cut: 0 for the empty
                // one at the start, which the reader does not report, then 1 after the first real
                // resource.
                EXPECT_EQ(read.size(), static_cast<size_t>(it - ends.begin())) << "cut at " << n;
            }
        }
    }
}

void PutU16(std::vector<std::uint8_t>* pBytes, size_t nPos, std::uint16_t value)
{
    (*pBytes)[nPos] = value & 0xFF;
    (*pBytes)[nPos + 1] = value >> 8;
}

// Low half first, as .res files are little-endian: 0x40000000 writes 0 at nPos and 0x4000 at nPos
// + 2. The four bytes must already exist, as nothing is appended.
void PutU32(std::vector<std::uint8_t>* pBytes, size_t nPos, std::uint32_t value)
{
    PutU16(pBytes, nPos, value & 0xFFFF);
    PutU16(pBytes, nPos + 2, value >> 16);
}

// Returns a copy, so that damaging it leaves the shared bytes of ResFile as they were. A missing
// resource is reported and gives an empty vector.
std::vector<std::uint8_t> DataOf(std::uint16_t nType, std::uint16_t nName)
{
    const std::vector<Resource> resources = ReadProgramResources();
    const Resource* pRes = FindResourceByOrdinal(resources, nType, nName);
    EXPECT_TRUE(pRes);
    return pRes ? std::vector<std::uint8_t>(pRes->data.begin(), pRes->data.end())
                : std::vector<std::uint8_t>();
}

// One way to spoil good input. Each row breaks one rule of a format and leaves the rest as it was,
// so that the refusal comes from that rule.
struct Damage
{
    const char* pszName;
    std::uint16_t nType; // 0: the whole file
    std::uint16_t nName; // of an RT_ICON, 0: the game icon's image
    // Changes the bytes in place and may change their number too. The lambdas in the table capture
    // nothing, which is what lets them convert to this pointer.
    void (*damage)(std::vector<std::uint8_t>*);
};

// clang-format off
const Damage kDamages[] = {
    {"a 16-bit file: no empty resource first", 0, 0, [](auto* p) { p->erase(p->begin(), p->begin() + 32); }},
    {"header size beyond the file", 0, 0, [](auto* p) { PutU32(p, 36, 0x7FFFFFFF); }},
    {"header size too small for its fields", 0, 0, [](auto* p) { PutU32(p, 36, 20); }},
    {"header size too small for its names", 0, 0, [](auto* p) { PutU32(p, 36, 28); }},
    {"data size beyond the file", 0, 0, [](auto* p) { PutU32(p, 32, 0xFFFFFFF0); }},
    {"an empty file", 0, 0, [](auto* p) { p->clear(); }},
    {"a plain DLGTEMPLATE", kRtDialog, 102, [](auto* p) { PutU16(p, 0, 0); PutU16(p, 2, 0); }},
    {"one control more than there are", kRtDialog, 102, [](auto* p) { PutU16(p, 16, 10); }},
    {"creation data beyond the template", kRtDialog, 100, [](auto* p) { PutU16(p, p->size() - 2, 0xFFFF); }},
    {"a cursor group", kRtGroupIcon, 130, [](auto* p) { PutU16(p, 2, 2); }},
    {"one image more than there are", kRtGroupIcon, 130, [](auto* p) { PutU16(p, 4, 2); }},
    {"8 bits per pixel", kRtIcon, 0, [](auto* p) { PutU16(p, 14, 8); }},
    {"a compressed bitmap", kRtIcon, 0, [](auto* p) { PutU32(p, 16, 3); }},
    {"an odd height", kRtIcon, 0, [](auto* p) { PutU32(p, 8, 97); }},
    {"a top-down bitmap", kRtIcon, 0, [](auto* p) { PutU32(p, 8, static_cast<std::uint32_t>(-96)); }},
    {"a width beyond any icon", kRtIcon, 0, [](auto* p) { PutU32(p, 4, 0x40000000); }},
    {"more colours listed than a palette holds", kRtIcon, 0, [](auto* p) { PutU32(p, 32, 0x40000000); }},
    {"colours listed beyond the data", kRtIcon, 0, [](auto* p) { PutU32(p, 32, 200); }},
};
// clang-format on

TEST(ResFile, DamagedResourcesAreRefused)
{
    GRPICONDIR game;
    std::string groupError;
    ASSERT_TRUE(ReadIconGroup(DataOf(kRtGroupIcon, 130), &game, &groupError)) << groupError;
    // The first entry supplies the image that the RT_ICON rows damage.
    ASSERT_FALSE(game.idEntries.empty());
    for (const Damage& d : kDamages)
    {
        SCOPED_TRACE(d.pszName);
        const std::uint16_t nName = d.nType == kRtIcon ? game.idEntries[0].nId : d.nName;
        // Rows for the whole file write at 32 and 36, the data size and header size of the first
        // resource after the empty one.
        std::vector<std::uint8_t> bytes = d.nType == 0 ? ResFile() : DataOf(d.nType, nName);
        // The RT_ICON rows write at offsets of a BITMAPINFOHEADER: width at 4, height at 8, bits
        // per pixel at 14, compression at 16, colours used at 32. In a PNG those offsets would
        // mean something else.
        ASSERT_FALSE(d.nType == kRtIcon && IsPngImage(bytes)) << "a bitmap to damage";
        d.damage(&bytes);
        std::string error;
        // Starts as true, so a type without a case below fails the test instead of passing unread.
        bool bRead = true;
        switch (d.nType)
        {
        case 0:
        {
            std::vector<Resource> resources;
            bRead = ReadResFile(bytes, &resources, &error);
            break;
        }
        case kRtDialog:
        {
            DLGTEMPLATEEX t;
            bRead = ReadDialogTemplate(bytes, &t, &error);
            break;
        }
        case kRtGroupIcon:
        {
            GRPICONDIR g;
            bRead = ReadIconGroup(bytes, &g, &error);
            break;
        }
        case kRtIcon:
        {
            IconPixels p;
            bRead = DecodeIconDib(bytes, &p, &error);
            break;
        }
        }
        EXPECT_FALSE(bRead);
        // A refusal must also say why; an empty message counts as a failure.
        EXPECT_FALSE(error.empty());
    }
}

// 2 x 2 pixels, bottom row first: the rules that the program's own icons, all
// 32-bit with alpha, do not reach.
std::vector<std::uint8_t> SmallDib(int nBitCount, std::vector<std::uint8_t> colours,
                                   std::uint8_t bottomMask, std::uint8_t topMask)
{
    // The mask follows the colour rows directly.
    const size_t nMask = 40 + colours.size();
    // Two mask rows of 4 bytes each, as 2 bits are padded to 32. The vector starts as zeros, so
    // header fields not set below, such as the compression, are 0.
    std::vector<std::uint8_t> dib(nMask + 8);
    PutU32(&dib, 0, 40);
    PutU32(&dib, 4, 2);
    // Colour rows and mask rows are counted together: 2 + 2.
    PutU32(&dib, 8, 4);
    PutU16(&dib, 12, 1);
    PutU16(&dib, 14, nBitCount);
    std::copy(colours.begin(), colours.end(), dib.begin() + 40);
    // The highest bit is the left pixel and a set bit hides it: 0x80 hides the left one, 0x40 the
    // right, 0xC0 both.
    dib[nMask] = bottomMask;
    dib[nMask + 4] = topMask;
    return dib;
}

// One small image and the pixels that must come out of it.
struct DibCase
{
    const char* pszName;
    std::vector<std::uint8_t> dib;
    std::vector<std::uint32_t> expected; // top row first
};

// Colours are stored as blue, green, red, and the bottom row comes first. In the first case 1, 2,
// 3, 0x80 is the bottom left pixel and comes out third, as 0x80030201. One nonzero alpha is enough
// to ignore the mask there. In the second case all alphas are 0, so the bottom mask 0x40 hides the
// right pixel, 0x00060504, and makes the left one opaque, 0xFF030201. In the third, 6 bytes of
// colour are followed by 2 of padding.
TEST(ResFile, DibPixelsFollowTheSystemsRules)
{
    // clang-format off
    const DibCase kCases[] = {
        {"32-bit with alpha: the mask is ignored",
         SmallDib(32, {1, 2, 3, 0x80, 4, 5, 6, 0, 7, 8, 9, 0xFF, 10, 11, 12, 0x10}, 0xC0, 0xC0),
         {0xFF090807, 0x100C0B0A, 0x80030201, 0x00060504}},
        {"32-bit without alpha: the mask decides",
         SmallDib(32, {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0}, 0x40, 0x80),
         {0x00090807, 0xFF0C0B0A, 0xFF030201, 0x00060504}},
        {"24-bit: rows padded to a DWORD, the mask decides",
         SmallDib(24, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}, 0x00, 0x40),
         {0xFF090807, 0x000C0B0A, 0xFF030201, 0xFF060504}},
    };
    // clang-format on
    for (const DibCase& c : kCases)
    {
        SCOPED_TRACE(c.pszName);
        IconPixels pixels;
        std::string error;
        ASSERT_TRUE(DecodeIconDib(c.dib, &pixels, &error)) << error;
        EXPECT_EQ(pixels.nWidth, 2);
        EXPECT_EQ(pixels.nHeight, 2);
        // Hidden pixels are compared with their colours here, without Visible, so the decoder must
        // keep the colour and clear only the alpha.
        EXPECT_EQ(pixels.argb, c.expected);
    }
}
} // namespace

/*
 * Parses a .res file into a list of resources, and the bytes of single resources into dialog
 * templates, string blocks, icon groups and icon pixels. ReadResFile makes the list,
 * FindResourceByOrdinal picks an entry, and the entry's data goes to the function for its type;
 * IsPngImage tells apart the icon images that DecodeIconDib does not take. Field reads go through
 * Reader, whose failure mark stays set once made. Results are built in a local and moved out only
 * on success, so a failed call leaves the caller's output as it was. Output pointers must not be
 * null; pError may be.
 */
#include "framework/res_file.h"

#include "framework/afx.h"

#include <algorithm>

namespace
{
// Little-endian fields read in order. A read past the end reads zero and marks
// the reader failed, so a caller checks once, after a group of fields.
class Reader
{
public:
    // nPos must not lie past the end, since Remaining subtracts it without a sign. Skip and Take
    // test before they move, which keeps this true afterwards.
    explicit Reader(ResBytes bytes, std::size_t nPos = 0) : m_bytes(bytes), m_nPos(nPos) {}

    std::uint8_t U8() { return static_cast<std::uint8_t>(Take(1)); }
    std::uint16_t U16() { return static_cast<std::uint16_t>(Take(2)); }
    std::uint32_t U32() { return Take(4); }
    std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }

    void Skip(std::size_t n)
    {
        // Comparing with what remains, rather than adding n to m_nPos, avoids an overflow for a
        // large n.
        if (m_bFailed || m_bytes.size() - m_nPos < n)
            m_bFailed = true;
        else
            m_nPos += n;
    }
    // Padding up to a multiple of n from the start of the bytes.
    void Align(std::size_t n) { Skip((n - m_nPos % n) % n); }

    // A NUL-terminated UTF-16 string.
    std::u16string String()
    {
        std::u16string text;
        for (;;)
        {
            // Running out of bytes also ends the loop: the text read so far is returned, and the
            // caller learns of the missing terminator from Failed.
            const char16_t ch = U16();
            if (m_bFailed || ch == 0)
                return text;
            text.push_back(ch);
        }
    }

    // 0xFFFF and an ordinal, or a string (0x0000 alone is the empty one).
    sz_Or_Ord NameOrOrdinal()
    {
        sz_Or_Ord name;
        // The marker is only looked at here, not consumed, so a string keeps its first character.
        // With fewer than two bytes left, String is tried and marks the failure.
        if (Remaining() >= 2 && m_bytes[m_nPos] == 0xFF && m_bytes[m_nPos + 1] == 0xFF)
        {
            Skip(2);
            name.bOrdinal = true;
            name.nOrdinal = U16();
        }
        else
        {
            name.text = String();
        }
        return name;
    }

    std::size_t Pos() const { return m_nPos; }
    std::size_t Remaining() const { return m_bytes.size() - m_nPos; }
    bool Failed() const { return m_bFailed; }

private:
    std::uint32_t Take(std::size_t n)
    {
        // After one failure nothing moves any more, so Pos still gives the start of the field that
        // was cut short, and the error messages can report it.
        if (m_bFailed || Remaining() < n)
        {
            m_bFailed = true;
            return 0;
        }
        std::uint32_t value = 0;
        // The lowest byte comes first: 34 12 gives 0x34 | 0x12 << 8 = 0x1234. n must be at most 4
        // to fit the result.
        for (std::size_t i = 0; i < n; ++i)
            value |= static_cast<std::uint32_t>(m_bytes[m_nPos + i]) << (8 * i);
        m_nPos += n;
        return value;
    }

    ResBytes m_bytes;
    std::size_t m_nPos;
    bool m_bFailed = false;
};

bool Fail(std::string* pError, std::string message)
{
    if (pError)
        *pError = std::move(message);
    return false;
}

bool CutShort(std::string* pError, const char* pszWhat, std::size_t nPos)
{
    return Fail(pError, std::string(pszWhat) + " is cut short at byte " + std::to_string(nPos));
}

// RESOURCEHEADER's fields after the two names.
constexpr std::uint32_t kHeaderTail = 16;
// Larger than any icon; it bounds what a damaged header can make us allocate.
constexpr std::int32_t kMaxIconSide = 1024;
} // namespace

bool ReadResFile(ResBytes bytes, std::vector<Resource>* pResources, std::string* pError)
{
    std::vector<Resource> resources;
    std::size_t nPos = 0;
    bool bFirst = true;
    // The file is padded to a DWORD after each resource; the last padding may be missing.
    while (bytes.size() - nPos >= 4)
    {
        Reader r(bytes, nPos);
        Resource res;
        RESOURCEHEADER& h = res.header;
        h.DataSize = r.U32();
        h.HeaderSize = r.U32();
        if (r.Failed())
            return CutShort(pError, "a resource header", nPos);
        // The least size is 28: two size fields (8), two empty names of 2 bytes each (4) and the
        // tail (16). The upper bound keeps the tail inside the file, so its reads below need no
        // check.
        if (h.HeaderSize < 8 + 4 + kHeaderTail || h.HeaderSize > bytes.size() - nPos)
            return Fail(pError, "the resource header at byte " + std::to_string(nPos) +
                                    " gives an impossible size");
        // This reader ends where the tail begins, so a name cannot run into it. It still counts
        // from the start of the file, where nPos is a multiple of 4, so Align pads correctly. Two
        // ordinals take 8 bytes after the 8 of the sizes, which makes HeaderSize 32.
        Reader names(bytes.first(nPos + h.HeaderSize - kHeaderTail), r.Pos());
        h.TYPE = names.NameOrOrdinal();
        h.NAME = names.NameOrOrdinal();
        names.Align(4);
        if (names.Failed() || names.Remaining() != 0)
            return Fail(pError, "the names in the resource header at byte " + std::to_string(nPos) +
                                    " do not fit its size");
        Reader tail(bytes, nPos + h.HeaderSize - kHeaderTail);
        h.DataVersion = tail.U32();
        h.MemoryFlags = tail.U16();
        h.LanguageId = tail.U16();
        h.Version = tail.U32();
        h.Characteristics = tail.U32();
        const std::size_t nData = nPos + h.HeaderSize;
        // HeaderSize was checked against the bytes left, so nData is within the file and the
        // subtraction cannot wrap.
        if (h.DataSize > bytes.size() - nData)
            return CutShort(pError, "the data of the resource", nData);
        res.data = bytes.subspan(nData, h.DataSize);

        if (bFirst)
        {
            // A 16-bit file has no such entry; its layout is another.
            if (h.DataSize != 0 || !h.TYPE.bOrdinal || h.TYPE.nOrdinal != 0)
                return Fail(pError, "not a 32-bit resource file: it does not open with an "
                                    "empty resource");
            bFirst = false;
        }
        else
        {
            resources.push_back(res);
        }
        nPos = nData + h.DataSize;
        // Data of 5 bytes at 32 ends at 37, and 3 bytes of padding lead to 40. Without the min,
        // missing padding would put nPos past the end and the loop's subtraction would wrap.
        nPos += std::min<std::size_t>((4 - nPos % 4) % 4, bytes.size() - nPos);
    }
    // Reached only when the input has fewer than 4 bytes, so that the loop never ran.
    if (bFirst)
        return Fail(pError, "not a resource file: it is empty");
    // One to three bytes left over cannot begin another header.
    if (nPos != bytes.size())
        return CutShort(pError, "a resource header", nPos);
    *pResources = std::move(resources);
    return true;
}

const Resource* FindResourceByOrdinal(const std::vector<Resource>& resources, std::uint16_t nType,
                                      std::uint16_t nName)
{
    for (const Resource& res : resources)
    {
        // Both names must be ordinals; a resource whose name is the text "5" does not match 5.
        const RESOURCEHEADER& h = res.header;
        if (h.TYPE.bOrdinal && h.TYPE.nOrdinal == nType && h.NAME.bOrdinal &&
            h.NAME.nOrdinal == nName)
            return &res;
    }
    return nullptr;
}

bool ReadDialogTemplate(ResBytes data, DLGTEMPLATEEX* pTemplate, std::string* pError)
{
    Reader r(data);
    DLGTEMPLATEEX t;
    t.dlgVer = r.U16();
    t.signature = r.U16();
    if (r.Failed())
        return CutShort(pError, "the dialog template", r.Pos());
    // Tested before the other fields, so that another format is reported as such and not as a
    // cut-short template.
    if (t.dlgVer != 1 || t.signature != 0xFFFF)
        return Fail(pError, "not an extended dialog template (DLGTEMPLATEEX)");
    t.helpID = r.U32();
    t.exStyle = r.U32();
    t.style = r.U32();
    t.cDlgItems = r.U16();
    t.x = r.I16();
    t.y = r.I16();
    t.cx = r.I16();
    t.cy = r.I16();
    t.menu = r.NameOrOrdinal();
    t.windowClass = r.NameOrOrdinal();
    t.title = r.String();
    // The font fields take up bytes only with this style. Reading them without it would consume
    // the start of the first control.
    if (t.style & DS_SETFONT)
    {
        t.pointsize = r.U16();
        t.weight = r.U16();
        t.italic = r.U8();
        t.charset = r.U8();
        t.typeface = r.String();
    }
    if (r.Failed())
        return CutShort(pError, "the dialog template", r.Pos());

    // The count is not used to reserve memory. If it promises more controls than the data holds,
    // the loop ends at the first one that is cut short.
    for (unsigned n = 0; n < t.cDlgItems; ++n)
    {
        DLGITEMTEMPLATEEX item;
        // Each control starts on a DWORD.
        r.Align(4);
        item.helpID = r.U32();
        item.exStyle = r.U32();
        item.style = r.U32();
        item.x = r.I16();
        item.y = r.I16();
        item.cx = r.I16();
        item.cy = r.I16();
        item.id = r.I32();
        item.windowClass = r.NameOrOrdinal();
        item.title = r.NameOrOrdinal();
        item.extraCount = r.U16();
        // The bytes must be stepped over even though they are not kept, because the next control
        // is aligned from where they end.
        r.Skip(item.extraCount);
        if (r.Failed())
        {
            const std::string control = "control " + std::to_string(n + 1) + " of " +
                                        std::to_string(t.cDlgItems) + " of the dialog template";
            return CutShort(pError, control.c_str(), r.Pos());
        }
        t.items.push_back(std::move(item));
    }
    *pTemplate = std::move(t);
    return true;
}

std::u16string ControlClassName(const sz_Or_Ord& windowClass)
{
    if (!windowClass.bOrdinal)
        return windowClass.text;
    switch (windowClass.nOrdinal)
    {
    case 0x0080:
        return u"Button";
    case 0x0081:
        return u"Edit";
    case 0x0082:
        return u"Static";
    case 0x0083:
        return u"ListBox";
    case 0x0084:
        return u"ScrollBar";
    case 0x0085:
        return u"ComboBox";
    }
    return u"";
}

bool ReadStringBlock(ResBytes data, std::array<std::u16string, 16>* pStrings, std::string* pError)
{
    Reader r(data);
    std::array<std::u16string, 16> strings;
    for (std::u16string& text : strings)
    {
        // Counted, not terminated.
        const std::uint16_t nLength = r.U16();
        // Comparing in characters handles an odd byte: a length of 5 with 9 bytes left is refused,
        // as 9 / 2 is 4. Once this passes, the loop below cannot run out.
        if (r.Failed() || r.Remaining() / 2 < nLength)
            return CutShort(pError, "the string block", r.Pos());
        for (std::uint16_t i = 0; i < nLength; ++i)
            text.push_back(static_cast<char16_t>(r.U16()));
    }
    *pStrings = std::move(strings);
    return true;
}

bool ReadIconGroup(ResBytes data, GRPICONDIR* pGroup, std::string* pError)
{
    Reader r(data);
    GRPICONDIR group;
    group.idReserved = r.U16();
    group.idType = r.U16();
    group.idCount = r.U16();
    if (r.Failed())
        return CutShort(pError, "the icon group", r.Pos());
    if (group.idReserved != 0 || group.idType != 1)
        return Fail(pError, "not an icon group (GRPICONDIR of type 1)");
    // An entry is 14 bytes without padding, ending in a 2-byte resource ordinal where an .ico file
    // has a 4-byte offset.
    for (unsigned n = 0; n < group.idCount; ++n)
    {
        GRPICONDIRENTRY e;
        e.bWidth = r.U8();
        e.bHeight = r.U8();
        e.bColorCount = r.U8();
        e.bReserved = r.U8();
        e.wPlanes = r.U16();
        e.wBitCount = r.U16();
        e.dwBytesInRes = r.U32();
        e.nId = r.U16();
        if (r.Failed())
            return CutShort(pError, "the icon group", r.Pos());
        group.idEntries.push_back(e);
    }
    *pGroup = std::move(group);
    return true;
}

bool IsPngImage(ResBytes data)
{
    static const std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The size test comes first because std::equal reads all eight bytes of the signature's length
    // from data.
    return data.size() >= sizeof kSignature &&
           std::equal(std::begin(kSignature), std::end(kSignature), data.begin());
}

bool DecodeIconDib(ResBytes data, IconPixels* pPixels, std::string* pError)
{
    // BITMAPINFOHEADER
    Reader r(data);
    const std::uint32_t biSize = r.U32();
    const std::int32_t biWidth = r.I32();
    const std::int32_t biHeight = r.I32();
    const std::uint16_t biPlanes = r.U16();
    const std::uint16_t biBitCount = r.U16();
    const std::uint32_t biCompression = r.U32();
    r.Skip(12); // biSizeImage, biXPelsPerMeter, biYPelsPerMeter
    const std::uint32_t biClrUsed = r.U32();
    if (r.Failed())
        return CutShort(pError, "the icon's bitmap header", r.Pos());
    // Longer headers are accepted too, since the pixels are located from biSize and not from a
    // fixed 40.
    if (biSize < 40 || biPlanes != 1 || biCompression != 0)
        return Fail(pError, "the icon's bitmap is not an uncompressed DIB");
    if (biBitCount != 32 && biBitCount != 24)
        return Fail(pError, "the icon's bitmap has " + std::to_string(biBitCount) +
                                " bits per pixel; only 32 and 24 are read");
    // Icons are stored bottom up, the height counting the mask's rows too.
    if (biWidth <= 0 || biWidth > kMaxIconSide || biHeight <= 0 || biHeight % 2 != 0 ||
        biHeight / 2 > kMaxIconSide)
        return Fail(pError, "the icon's bitmap has an impossible size");
    // Colours listed to help a display with a palette; a true-colour image has
    // them before its pixels all the same.
    if (biClrUsed > 256)
        return Fail(pError, "the icon's bitmap lists an impossible number of colours");

    const std::size_t nWidth = static_cast<std::size_t>(biWidth);
    // A 32 by 32 icon gives biHeight as 64: 32 colour rows and 32 mask rows.
    const std::size_t nHeight = static_cast<std::size_t>(biHeight) / 2;
    const std::size_t nBytesPerPixel = biBitCount / 8u;
    // Rows are padded to 4 bytes. Width 17 at 24 bits is 408 bits, or 51 bytes, stored as 52; its
    // mask row of 17 bits takes 4.
    const std::size_t nColourStride = (nWidth * biBitCount + 31) / 32 * 4;
    const std::size_t nMaskStride = (nWidth + 31) / 32 * 4;
    const std::size_t nColours = biSize + std::size_t{biClrUsed} * 4;
    const std::size_t nMask = nColours + nColourStride * nHeight;
    // The first test keeps the subtraction from wrapping, and the limits on side and colours above
    // keep the product small. The mask must be present even when the alpha will be used instead.
    if (nColours > data.size() || data.size() - nColours < (nColourStride + nMaskStride) * nHeight)
        return CutShort(pError, "the icon's bitmap", data.size());

    // Rows are stored bottom up.
    auto colourRow = [&](std::size_t y)
    { return data.data() + nColours + (nHeight - 1 - y) * nColourStride; };
    auto maskRow = [&](std::size_t y)
    { return data.data() + nMask + (nHeight - 1 - y) * nMaskStride; };

    // One pixel with nonzero alpha is enough to settle it. A 24-bit image has no fourth byte, so
    // the loop is not entered and the mask is used.
    bool bAlpha = false;
    for (std::size_t y = 0; biBitCount == 32 && y < nHeight && !bAlpha; ++y)
        for (std::size_t x = 0; x < nWidth && !bAlpha; ++x)
            bAlpha = colourRow(y)[x * 4 + 3] != 0;

    IconPixels pixels;
    pixels.nWidth = biWidth;
    pixels.nHeight = biHeight / 2;
    pixels.argb.resize(nWidth * nHeight);
    for (std::size_t y = 0; y < nHeight; ++y)
    {
        for (std::size_t x = 0; x < nWidth; ++x)
        {
            const std::uint8_t* p = colourRow(y) + x * nBytesPerPixel;
            std::uint32_t alpha = 0;
            // The mask's leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1. A set bit
            // leaves alpha at 0, while the colour is still stored.
            if (bAlpha)
                alpha = p[3];
            else if (((maskRow(y)[x / 8] >> (7 - x % 8)) & 1) == 0)
                alpha = 0xFF;
            // The bytes are blue, green, red: 30 20 10 with alpha FF becomes 0xFF102030.
            pixels.argb[y * nWidth + x] =
                alpha << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
        }
    }
    *pPixels = std::move(pixels);
    return true;
}

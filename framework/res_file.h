// The compiled resources: what the resource compiler writes from res/kelomd5.rc
// (a .res file), read the way the system reads an executable's resources. The
// Qt back end embeds the file and builds its dialogs, strings and icons from it;
// the Windows build links the same script, compiled by the same compiler, and
// the system reads it there.
//
// Plain C++: bytes in, typed structures out. No state, so any thread may call.
// The structures and their fields carry the names Microsoft's documentation
// gives them. A Resource points into the bytes it was read from: the caller
// keeps those alive. Every reader refuses what it cannot read in full (a field
// cut short, a count beyond the data, a format it does not know) with false and
// a message, and reads nothing outside the bytes it is given.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

using ResBytes = std::span<const std::uint8_t>;

// The resource types read here (RT_ICON, RT_DIALOG, RT_STRING, RT_GROUP_ICON).
constexpr std::uint16_t kRtIcon = 3;
constexpr std::uint16_t kRtDialog = 5;
constexpr std::uint16_t kRtString = 6;
constexpr std::uint16_t kRtGroupIcon = 14;

// A name given as a number (an ordinal) or as text; text that is empty where
// the field is empty (a template's menu or class left out).
struct sz_Or_Ord
{
    bool bOrdinal = false;
    std::uint16_t nOrdinal = 0;
    std::u16string text;
};

// One resource's header in a .res file; the DWORD padding is not kept.
struct RESOURCEHEADER
{
    std::uint32_t DataSize = 0;
    std::uint32_t HeaderSize = 0;
    sz_Or_Ord TYPE;
    sz_Or_Ord NAME;
    std::uint32_t DataVersion = 0;
    std::uint16_t MemoryFlags = 0;
    std::uint16_t LanguageId = 0;
    std::uint32_t Version = 0;
    std::uint32_t Characteristics = 0;
};

struct Resource
{
    RESOURCEHEADER header;
    ResBytes data;
};

// The resources in file order, without the empty entry that opens every 32-bit
// .res file (a file without it is refused).
bool ReadResFile(ResBytes bytes, std::vector<Resource>* pResources, std::string* pError);
// The first resource of this type whose name is this ordinal, in any language;
// null when there is none.
const Resource* FindResourceByOrdinal(const std::vector<Resource>& resources, std::uint16_t nType,
                                      std::uint16_t nName);

// A control of an extended dialog template. id is a DWORD in the template, read
// as signed: IDC_STATIC is -1. The creation data (extraCount bytes) is skipped.
struct DLGITEMTEMPLATEEX
{
    std::uint32_t helpID = 0;
    std::uint32_t exStyle = 0;
    std::uint32_t style = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t cx = 0;
    std::int16_t cy = 0;
    std::int32_t id = 0;
    sz_Or_Ord windowClass; // a predefined class's atom, or the class's name
    sz_Or_Ord title;       // the text, or a resource's ordinal (an SS_ICON static's icon)
    std::uint16_t extraCount = 0;
};

// An extended dialog template. The font fields are there when the style has
// DS_SETFONT (so with DS_SHELLFONT); the controls follow in template order.
struct DLGTEMPLATEEX
{
    std::uint16_t dlgVer = 0;
    std::uint16_t signature = 0;
    std::uint32_t helpID = 0;
    std::uint32_t exStyle = 0;
    std::uint32_t style = 0;
    std::uint16_t cDlgItems = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t cx = 0;
    std::int16_t cy = 0;
    sz_Or_Ord menu;
    sz_Or_Ord windowClass;
    std::u16string title;
    std::uint16_t pointsize = 0;
    std::uint16_t weight = 0;
    std::uint8_t italic = 0;
    std::uint8_t charset = 0;
    std::u16string typeface;
    std::vector<DLGITEMTEMPLATEEX> items;
};

// Only the extended form: a plain DLGTEMPLATE is refused.
bool ReadDialogTemplate(ResBytes data, DLGTEMPLATEEX* pTemplate, std::string* pError);
// The class a control names, the predefined atoms written out ("Button", "Edit",
// "Static", "ListBox", "ScrollBar", "ComboBox"); "" for an unknown atom.
std::u16string ControlClassName(const sz_Or_Ord& windowClass);

// One RT_STRING block. Block n holds the strings (n - 1) * 16 to (n - 1) * 16 + 15,
// so string id's block is id / 16 + 1 and its place id % 16; an empty string is
// one the table does not have.
bool ReadStringBlock(ResBytes data, std::array<std::u16string, 16>* pStrings, std::string* pError);

struct GRPICONDIRENTRY
{
    std::uint8_t bWidth = 0; // 0 is 256
    std::uint8_t bHeight = 0;
    std::uint8_t bColorCount = 0;
    std::uint8_t bReserved = 0;
    std::uint16_t wPlanes = 0;
    std::uint16_t wBitCount = 0;
    std::uint32_t dwBytesInRes = 0;
    std::uint16_t nId = 0; // the RT_ICON resource that holds the image
};

struct GRPICONDIR
{
    std::uint16_t idReserved = 0;
    std::uint16_t idType = 0; // 1 for icons
    std::uint16_t idCount = 0;
    std::vector<GRPICONDIRENTRY> idEntries;
};

// An RT_GROUP_ICON resource; a cursor group is refused.
bool ReadIconGroup(ResBytes data, GRPICONDIR* pGroup, std::string* pError);

// An RT_ICON image is a PNG file or a DIB: a BITMAPINFOHEADER whose height counts
// the colour rows and the AND mask's, the colour rows, then the mask's rows.
bool IsPngImage(ResBytes data);

struct IconPixels
{
    int nWidth = 0;
    int nHeight = 0;
    std::vector<std::uint32_t> argb; // 0xAARRGGBB, straight alpha, top row first
};

// An uncompressed 32- or 24-bit DIB. A 32-bit image with any alpha uses its
// alpha and ignores the mask, as the system does; otherwise the mask decides:
// a set bit is transparent.
bool DecodeIconDib(ResBytes data, IconPixels* pPixels, std::string* pError);

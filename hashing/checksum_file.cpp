#include "hashing/checksum_file.h"

#include "framework/file_io.h"
#include "framework/path_text.h"

#include <algorithm>
#include <cerrno>
#include <string>

namespace
{
// What is parsed between two looks at the stop: a few milliseconds.
constexpr size_t kSlice = size_t(1) << 20;

// The parser's blocks and last, the entries after them.
std::vector<ChecksumList> Blocks(CChecksumParser& parser, ChecksumList last)
{
    std::vector<ChecksumList> blocks = parser.TakeBlocks();
    blocks.push_back(std::move(last));
    return blocks;
}

// The whole text once more, in the code page.
int ReadInCodePage(const char* pszPath, const std::atomic<bool>& bStop,
                   std::vector<ChecksumList>& blocks, size_t nBlockEntries)
{
    std::string text;
    if (const int nError = AfxReadWholeFile(pszPath, kMostChecksumFileBytes, text))
        return nError;
    if (bStop)
        return ECANCELED;
    text = AfxTextToUtf8(std::move(text));
    CChecksumParser parser;
    parser.SetBlockSize(nBlockEntries);
    parser.Reserve(text.size());
    for (size_t i = 0; i < text.size(); i += kSlice)
    {
        if (bStop)
            return ECANCELED;
        parser.Feed(std::string_view(text).substr(i, kSlice));
    }
    blocks = Blocks(parser, parser.Finish());
    return 0;
}
} // namespace

int ReadChecksumFile(const char* pszPath, const std::atomic<bool>& bStop,
                     std::vector<ChecksumList>& blocks, size_t nBlockEntries)
{
    {
        CChecksumParser parser;
        parser.SetBlockSize(nBlockEntries);
        bool bFirst = true;
        const int nError = AfxReadFilePieces(pszPath, kMostChecksumFileBytes,
                                             [&](std::string_view piece, unsigned long long nLength)
                                             {
                                                 if (bStop)
                                                     return false;
                                                 if (bFirst)
                                                     parser.Reserve(nLength);
                                                 bFirst = false;
                                                 parser.Feed(piece);
                                                 return true;
                                             });
        if (nError != 0)
            return nError;
        // The last line too, should it have no line end.
        ChecksumList last = parser.Finish();
        if (parser.IsUtf8())
        {
            blocks = Blocks(parser, std::move(last));
            return 0;
        }
    }
    // Rare: the entries read so far went with the parser.
    return ReadInCodePage(pszPath, bStop, blocks, nBlockEntries);
}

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

// The whole text once more, in the code page.
int ReadInCodePage(const char* pszPath, const std::atomic<bool>& bStop, ChecksumList& list)
{
    std::string text;
    if (const int nError = AfxReadWholeFile(pszPath, kMostChecksumFileBytes, text))
        return nError;
    if (bStop)
        return ECANCELED;
    text = AfxTextToUtf8(std::move(text));
    CChecksumParser parser;
    parser.Reserve(text.size());
    for (size_t i = 0; i < text.size(); i += kSlice)
    {
        if (bStop)
            return ECANCELED;
        parser.Feed(std::string_view(text).substr(i, kSlice));
    }
    list = parser.Finish();
    return 0;
}
} // namespace

int ReadChecksumFile(const char* pszPath, const std::atomic<bool>& bStop, ChecksumList& list)
{
    CChecksumParser parser;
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
    if (!parser.IsUtf8())
    {
        // Rare: its entries are let go before the text is read again.
        parser = CChecksumParser();
        return ReadInCodePage(pszPath, bStop, list);
    }
    list = parser.Finish();
    return 0;
}

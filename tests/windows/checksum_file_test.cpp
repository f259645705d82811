// A checksum file read as the worker reads it, under Wine in a GBK locale: text
// that is UTF-8 as it stands, any other in the code page, whichever line it is
// that is not UTF-8.
#include "framework/win32/win32.h"

#include "framework/file_io.h"
#include "framework/win32/native_text.h"
#include "hashing/checksum_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace
{
// The literals are spelt in bytes: this file's own are compiled to GBK.
const std::string kDigest = "d41d8cd98f00b204e9800998ecf8427e";
const std::string kUtf8 = "\xe6\xa0\xa1\xe9\xaa\x8c.txt"; // 校验.txt
const std::string kGbk = "\xd0\xa3\xd1\xe9.txt";

TEST(ChecksumFile, TextThatIsNotUtf8IsReadInTheCodePage)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::string path = PathFromNative(std::wstring(temp) + L"checksum_file_test." +
                                        std::to_wstring(GetCurrentProcessId()) + L".md5");
    const struct
    {
        const char* pszWhat;
        std::string text;
    } kCases[] = {
        {"UTF-8 with a byte-order mark", "\xef\xbb\xbf" + kDigest + "  " + kUtf8 + "\r\n"},
        {"GBK", kDigest + "  " + kGbk + "\r\n"},
        {"GBK past two blocks of ASCII",
         kDigest + "  a.txt\r\n" + kDigest + "  a.txt\r\n" + kDigest + "  " + kGbk},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.pszWhat);
        ASSERT_EQ(AfxReplaceFile(path.c_str(), c.text), 0);
        std::atomic<bool> bStop{false};
        std::vector<ChecksumList> blocks;
        ASSERT_EQ(ReadChecksumFile(path.c_str(), bStop, blocks, 1), 0);
        ASSERT_FALSE(blocks.empty());
        const ChecksumList& last = blocks.back();
        ASSERT_EQ(last.entries.size(), 1u);
        EXPECT_EQ(last.Name(last.entries[0]), kUtf8);
        EXPECT_EQ(last.nUnreadable, 0u);
    }
    DeleteFileW(PathToNative(path.c_str()).c_str());
}
} // namespace

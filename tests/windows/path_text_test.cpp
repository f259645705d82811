// Names and text to and from UTF-8 on Windows, under Wine in a GBK locale: a
// real name survives the round trip however the code page holds it, and a
// file's text is taken as UTF-8 only when it is.
#include "framework/win32/win32.h"

#include "framework/path_text.h"
#include "framework/win32/native_text.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
TEST(PathText, RealNamesSurviveAndShowAsTheCodePageHoldsThem)
{
    struct Case
    {
        const wchar_t* pszWide;
        const char* pszUtf8;
        const char* pszShown; // GBK
    };
    const Case cases[] = {
        {L"C:\\\u6821\u9a8c\\a.txt", "C:\\校验\\a.txt", "C:\\\xd0\xa3\xd1\xe9\\a.txt"},
        // Never a look-alike that could name another file.
        {L"C:\\p\u00b2q.txt", "C:\\p²q.txt", "C:\\p?q.txt"},
        {L"C:\\\ud55c\uad6d\uc5b4.txt", "C:\\한국어.txt", "C:\\???.txt"},
        {L"C:\\\U0001F600.txt", "C:\\😀.txt", "C:\\??.txt"},
    };
    for (const Case& c : cases)
    {
        const std::string stored = PathFromNative(c.pszWide);
        EXPECT_EQ(AfxPathToUtf8(stored), c.pszUtf8);
        EXPECT_EQ(PathToNative(AfxPathFromUtf8(c.pszUtf8).c_str()), c.pszWide);
        EXPECT_EQ(AfxUtf8ToDisplay(c.pszUtf8), c.pszShown);
    }
}

TEST(PathText, FileTextIsUtf8OnlyWhenItIs)
{
    EXPECT_EQ(AfxTextToUtf8("\xef\xbb\xbf校验 a\r\n"), "\xef\xbb\xbf校验 a\r\n");
    EXPECT_EQ(AfxTextToUtf8("\xd0\xa3\xd1\xe9 a\r\n"), "校验 a\r\n");
    EXPECT_EQ(AfxTextToUtf8(""), "");
}
} // namespace

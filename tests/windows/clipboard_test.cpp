// The clipboard's text as the program reads it, under Wine: UTF-8 from the
// Unicode form, and from the ANSI form, GBK here, when that is all there is.
#include "framework/win32/win32.h"

#include "framework/clipboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
void Put(UINT nFormat, const void* pData, size_t nBytes)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL hData = GlobalAlloc(GMEM_MOVEABLE, nBytes);
    memcpy(GlobalLock(hData), pData, nBytes);
    GlobalUnlock(hData);
    EXPECT_TRUE(SetClipboardData(nFormat, hData));
    CloseClipboard();
}

TEST(Clipboard, TextIsReadAsUtf8FromEitherForm)
{
    // "校验 p²q 한 😀" with its terminator.
    const wchar_t wide[] = L"\u6821\u9a8c p\u00b2q \ud55c \U0001F600\r\n";
    Put(CF_UNICODETEXT, wide, sizeof wide);
    EXPECT_EQ(AfxGetClipboardText(nullptr), "校验 p²q 한 😀\r\n");

    // 校验 in GBK, and what follows the terminator is not text.
    const char gbk[] = "\xd0\xa3\xd1\xe9 MD5\0garbage";
    Put(CF_TEXT, gbk, sizeof gbk);
    EXPECT_EQ(AfxGetClipboardText(nullptr), "校验 MD5");

    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    EXPECT_EQ(AfxGetClipboardText(nullptr), "");
}
} // namespace

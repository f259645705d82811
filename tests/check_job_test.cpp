// Checking the files a checksum file lists: where a listed name leads, and the
// job itself through the worker, with a recording back end for the window.
#include "hashing/check_list.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
TEST(CheckListTest, ListedNamesAreTakenFromTheChecksumFilesFolder)
{
    struct Case
    {
        const char* pszFolder;
        const char* pszName;
        PathStyle style;
        const char* pszPath;
    };
    const Case kCases[] = {
        {"/d/", "a.txt", kPosixPathStyle, "/d/a.txt"},
        {"/d", "sub/./a.txt", kPosixPathStyle, "/d/sub/a.txt"},
        {"/d/e/", "../a.txt", kPosixPathStyle, "/d/a.txt"},
        {"/d/", "../../../a.txt", kPosixPathStyle, "/a.txt"},
        {"/d/", "/abs//a.txt", kPosixPathStyle, "/abs/a.txt"},
        {"/d/", "a\\b.txt", kPosixPathStyle, "/d/a\\b.txt"},
        {"/d/", "文件 名", kPosixPathStyle, "/d/文件 名"},
        {"C:\\d\\", "sub/a.txt", kWindowsPathStyle, "C:\\d\\sub\\a.txt"},
        {"C:\\d\\e\\", "..\\a.txt", kWindowsPathStyle, "C:\\d\\a.txt"},
        {"C:\\d\\", "D:/x/a.txt", kWindowsPathStyle, "D:\\x\\a.txt"},
        {"C:\\d\\", "\\x\\a.txt", kWindowsPathStyle, "C:\\x\\a.txt"},
        {"\\\\srv\\share\\d\\", "../../a.txt", kWindowsPathStyle, "\\\\srv\\share\\a.txt"},
        {"C:\\d\\", "//srv/share/a.txt", kWindowsPathStyle, "\\\\srv\\share\\a.txt"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(ResolveListedName(c.pszFolder, c.pszName, c.style), c.pszPath) << c.pszName;

    ChecksumList list = ParseChecksumFile("d41d8cd98f00b204e9800998ecf8427e  x/y\n");
    CCheckList check(
        std::move(list), "/lists/all.md5",
        [](std::string_view utf8) { return "stored:" + std::string(utf8); }, UnchangedNameText(),
        kPosixPathStyle);
    ASSERT_EQ(check.Size(), 1u);
    EXPECT_EQ(check.Path(0), "stored:/lists/x/y");
    EXPECT_EQ(check.Name(0), "x/y");
}
} // namespace

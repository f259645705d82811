#include <windows.h>

// <windows.h> would rename the member to FindNextFileA here only.
#undef FindNextFile

#include "framework/file_find.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace
{

// Above 4 GiB, so a length read from the low half alone is caught.
constexpr unsigned long long kBigLength = (5ull << 30) + 3;

// GBK: 测试文件.txt; 文件乗 and 乗, whose last byte is 0x5C, the byte of '\'.
const std::string kGbkFile = "\xb2\xe2\xca\xd4\xce\xc4\xbc\xfe.txt";
const std::wstring kGbkFileWide = L"\u6d4b\u8bd5\u6587\u4ef6.txt";
const std::string kGbkFolder = "\xce\xc4\xbc\xfe\x81\x5c";
const std::string kGbkInner = "\x81\x5c";

// What a stream opened in text mode would change: CR LF, ^Z, NUL.
const std::string kLeaf("at\r\nthe\x1a\0bottom", 15);

std::string ReadAll(FILE* pFile)
{
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pFile)) > 0)
        text.append(buffer, n);
    return text;
}

std::wstring Wide(const std::string& text)
{
    std::wstring wide(text.size(), L'\0');
    int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                static_cast<int>(wide.size()));
    wide.resize(n);
    return wide;
}

void Write(const std::string& path, const std::string& content)
{
    HANDLE hFile = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(hFile, INVALID_HANDLE_VALUE) << path << ": error " << GetLastError();
    DWORD nWritten = 0;
    BOOL bWritten =
        ::WriteFile(hFile, content.data(), static_cast<DWORD>(content.size()), &nWritten, nullptr);
    CloseHandle(hFile);
    ASSERT_TRUE(bWritten && nWritten == content.size()) << path;
}

// Extended without writing: the host file system keeps it sparse.
void WriteSparse(const std::string& path, unsigned long long nLength)
{
    HANDLE hFile = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(hFile, INVALID_HANDLE_VALUE) << path << ": error " << GetLastError();
    DWORD nReturned = 0;
    DeviceIoControl(hFile, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &nReturned, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(nLength);
    BOOL bSet = SetFilePointerEx(hFile, end, nullptr, FILE_BEGIN) && SetEndOfFile(hFile);
    CloseHandle(hFile);
    ASSERT_TRUE(bSet) << path;
}

void MakeFolder(const std::string& path)
{
    ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path << ": error " << GetLastError();
}

struct Seen
{
    bool bDir;
    unsigned long long nLength;
    bool operator==(const Seen&) const = default;
};

// Every entry of a search by name; each path must be folder, one separator, name.
std::map<std::string, Seen> Collect(CFileFind& find, const std::string& folder)
{
    std::map<std::string, Seen> seen;
    BOOL bMore = TRUE;
    while (bMore)
    {
        bMore = find.FindNextFile();
        std::string name = find.GetFileName();
        EXPECT_EQ(find.GetFilePath(), folder + "\\" + name);
        EXPECT_EQ(find.IsDots() != FALSE, name == "." || name == "..") << name;
        bool bInserted =
            seen.emplace(name, Seen{find.IsDirectory() != FALSE, find.GetLength()}).second;
        EXPECT_TRUE(bInserted) << "listed twice: " << name;
    }
    return seen;
}

std::set<std::string> Names(const std::map<std::string, Seen>& seen)
{
    std::set<std::string> names;
    for (const auto& entry : seen)
        names.insert(entry.first);
    return names;
}

// Every file under a folder, by path, with its content, walked as the hashing walk does.
std::map<std::string, std::string> Walk(const std::string& folder)
{
    std::map<std::string, std::string> files;
    std::vector<std::unique_ptr<CFileFind>> levels;
    levels.push_back(std::make_unique<CFileFind>());
    EXPECT_TRUE(levels.back()->FindEntries(folder.c_str())) << folder;
    std::vector<BOOL> more{TRUE};
    while (!levels.empty())
    {
        CFileFind& level = *levels.back();
        if (!more.back())
        {
            levels.pop_back();
            more.pop_back();
            continue;
        }
        more.back() = level.FindNextFile();
        if (level.IsDots())
            continue;
        if (level.IsDirectory())
        {
            auto pSub = std::make_unique<CFileFind>();
            EXPECT_TRUE(pSub->FindEntries(level)) << level.GetFilePath();
            levels.push_back(std::move(pSub));
            more.push_back(TRUE);
            continue;
        }
        FILE* pFile = level.OpenFile();
        EXPECT_NE(pFile, nullptr) << level.GetFilePath() << ": errno " << errno;
        if (pFile == nullptr)
            continue;
        files[level.GetFilePath()] = ReadAll(pFile);
        fclose(pFile);
    }
    return files;
}

// Makes the entry named name current; false when the search ends without it.
bool MoveTo(CFileFind& find, const std::string& name)
{
    BOOL bMore = TRUE;
    while (bMore)
    {
        bMore = find.FindNextFile();
        if (find.GetFileName() == name)
            return true;
    }
    return false;
}

class FileFindTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(GetACP(), 936u) << "run with LANG=zh_CN.UTF-8: the names here are GBK";
        char szPath[MAX_PATH];
        ASSERT_NE(GetCurrentDirectoryA(MAX_PATH, szPath), 0u);
        m_cwd = szPath;
        ASSERT_NE(GetTempPathA(MAX_PATH, szPath), 0u);
        m_dir = std::string(szPath) + "file_find_test." + std::to_string(GetCurrentProcessId());
        ASSERT_NO_FATAL_FAILURE(MakeFolder(m_dir));
        ASSERT_NO_FATAL_FAILURE(Write(Path("five"), "12345"));
        ASSERT_NO_FATAL_FAILURE(MakeFolder(Path("sub")));
        ASSERT_NO_FATAL_FAILURE(Write(Path("sub\\inner"), "xyz"));
        ASSERT_NO_FATAL_FAILURE(MakeFolder(Path("sub\\deeper")));
        ASSERT_NO_FATAL_FAILURE(Write(Path("sub\\deeper\\leaf"), kLeaf));
    }

    void TearDown() override
    {
        EXPECT_TRUE(SetCurrentDirectoryA(m_cwd.c_str()));
        std::error_code error;
        std::filesystem::remove_all(Wide(m_dir), error);
        EXPECT_FALSE(error) << error.message();
    }

    std::string Path(const std::string& name) const { return m_dir + "\\" + name; }

    std::string m_cwd;
    std::string m_dir;
};

TEST_F(FileFindTest, ListingFlagsFoldersAndGivesWholeLengths)
{
    ASSERT_NO_FATAL_FAILURE(Write(Path("empty"), ""));
    ASSERT_NO_FATAL_FAILURE(WriteSparse(Path("big"), kBigLength));

    CFileFind find;
    ASSERT_TRUE(find.FindEntries(m_dir.c_str()));
    std::map<std::string, Seen> expected = {
        {".", {true, 0}},
        {"..", {true, 0}},
        {"sub", {true, 0}},
        {"five", {false, 5}},
        {"big", {false, kBigLength}},
        {"empty", {false, 0}},
    };
    EXPECT_EQ(Collect(find, m_dir), expected);

    CFileFind one;
    ASSERT_TRUE(one.FindFile(Path("big").c_str()));
    EXPECT_FALSE(one.FindNextFile());
    EXPECT_EQ(one.GetLength(), kBigLength);

    // A search made from another looks its entry up again rather than copying it.
    ASSERT_TRUE(find.FindEntries(m_dir.c_str()));
    ASSERT_TRUE(MoveTo(find, "five"));
    ASSERT_NO_FATAL_FAILURE(Write(Path("five"), "12345678"));
    EXPECT_EQ(find.GetLength(), 5u);
    ASSERT_TRUE(one.FindFile(find));
    EXPECT_FALSE(one.FindNextFile());
    EXPECT_EQ(one.GetLength(), 8u);
    EXPECT_EQ(one.GetFilePath(), Path("five"));
}

TEST_F(FileFindTest, FolderSpellingsListUnderOneAbsoluteFolder)
{
    const std::set<std::string> top = {".", "..", "five", "sub"};
    const std::set<std::string> sub = {".", "..", "inner", "deeper"};
    std::string slashed = m_dir;
    for (char& c : slashed)
        if (c == '\\')
            c = '/';
    struct Case
    {
        std::string cwd;
        std::string folder;
        std::string absolute;
        std::set<std::string> names;
    } cases[] = {
        {m_dir, m_dir, m_dir, top},
        {m_dir, m_dir + "\\", m_dir, top},
        {m_dir, slashed + "/", m_dir, top},
        {m_dir, ".", m_dir, top},
        {m_dir, "sub", Path("sub"), sub},
        {m_dir, "sub\\deeper\\..", Path("sub"), sub},
        {Path("sub"), "..", m_dir, top},
        {Path("sub"), "deeper/", Path("sub\\deeper"), {".", "..", "leaf"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.cwd + " " + c.folder);
        ASSERT_TRUE(SetCurrentDirectoryA(c.cwd.c_str()));
        EXPECT_TRUE(IsFolder(c.folder.c_str()));
        CFileFind find;
        ASSERT_TRUE(find.FindEntries(c.folder.c_str()));
        EXPECT_EQ(Names(Collect(find, c.absolute)), c.names);
    }
}

TEST_F(FileFindTest, DriveRootJoinsWithOneSeparator)
{
    // The system's folder, "C:\windows" say, is a known entry of a drive's root.
    char szWindows[MAX_PATH];
    UINT nLength = GetWindowsDirectoryA(szWindows, MAX_PATH);
    ASSERT_GT(nLength, 3u);
    ASSERT_LT(nLength, static_cast<UINT>(MAX_PATH));
    const std::string drive(szWindows, 2);
    const std::string windows(szWindows + 3);
    ASSERT_EQ(windows.find('\\'), std::string::npos) << szWindows;

    for (const std::string& root : {drive + "\\", drive + "/"})
    {
        SCOPED_TRACE(root);
        CFileFind find;
        ASSERT_TRUE(find.FindEntries(root.c_str()));
        std::map<std::string, Seen> seen = Collect(find, drive);
        ASSERT_TRUE(seen.count(windows));
        EXPECT_TRUE(seen[windows].bDir);
    }

    // The root by itself, and a listing made from it.
    CFileFind root;
    ASSERT_TRUE(root.FindFile((drive + "\\").c_str()));
    EXPECT_FALSE(root.FindNextFile());
    EXPECT_TRUE(root.IsDirectory());
    EXPECT_EQ(root.GetFilePath(), drive + "\\");
    CFileFind find;
    ASSERT_TRUE(find.FindEntries(root));
    EXPECT_TRUE(Collect(find, drive).count(windows));
}

TEST_F(FileFindTest, FindFileFindsTheOneEntryAPathNames)
{
    ASSERT_TRUE(SetCurrentDirectoryA(m_dir.c_str()));
    struct Case
    {
        std::string path;
        int nErrno; // 0 when found
        bool bDir;
        unsigned long long nLength;
        std::string name;
        std::string full;
    } cases[] = {
        {Path("five"), 0, false, 5, "five", Path("five")},
        {"five", 0, false, 5, "five", Path("five")},
        {".\\sub\\..\\five", 0, false, 5, "five", Path("five")},
        {"FIVE", 0, false, 5, "five", Path("five")}, // the name as stored
        {"sub/inner", 0, false, 3, "inner", Path("sub\\inner")},
        {"sub", 0, true, 0, "sub", Path("sub")},
        {"sub\\", 0, true, 0, "sub", Path("sub")},
        {Path("sub\\deeper/"), 0, true, 0, "deeper", Path("sub\\deeper")},
        {"five\\", ENOTDIR, false, 0, "", ""},
        {"missing", ENOENT, false, 0, "", ""},
        {"missing\\five", ENOENT, false, 0, "", ""},
        // Each would match an entry as a pattern.
        {"fiv?", ENOENT, false, 0, "", ""},
        {"f*", ENOENT, false, 0, "", ""},
        {"*.*", ENOENT, false, 0, "", ""},
        {"su?\\inner", ENOENT, false, 0, "", ""},
        {"sub\\inne<", ENOENT, false, 0, "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        CFileFind find;
        errno = 0;
        BOOL bFound = find.FindFile(c.path.c_str());
        ASSERT_EQ(bFound != FALSE, c.nErrno == 0);
        EXPECT_EQ(errno, c.nErrno);
        EXPECT_EQ(IsFolder(c.path.c_str()) != FALSE, c.bDir);
        CFileFind listing;
        EXPECT_EQ(listing.FindEntries(c.path.c_str()) != FALSE, c.bDir);
        if (!bFound)
            continue;
        EXPECT_FALSE(find.FindNextFile());
        EXPECT_EQ(find.GetFileName(), c.name);
        EXPECT_EQ(find.GetFilePath(), c.full);
        EXPECT_EQ(find.IsDirectory() != FALSE, c.bDir);
        EXPECT_FALSE(find.IsDots());
        EXPECT_EQ(find.GetLength(), c.nLength);
    }

    CFileFind find;
    errno = 0;
    EXPECT_FALSE(find.FindEntries("su?"));
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(FileFindTest, SearchesReachTheirEntriesThroughAnotherSearch)
{
    std::map<std::string, std::string> expected = {
        {Path("five"), "12345"},
        {Path("sub\\inner"), "xyz"},
        {Path("sub\\deeper\\leaf"), kLeaf},
    };
    EXPECT_EQ(Walk(m_dir), expected);

    CFileFind top;
    ASSERT_TRUE(top.FindEntries(m_dir.c_str()));
    ASSERT_TRUE(MoveTo(top, "sub"));
    CFileFind sub;
    ASSERT_TRUE(sub.FindEntries(top));
    ASSERT_TRUE(MoveTo(sub, "inner"));

    CFileFind one;
    ASSERT_TRUE(one.FindFile(sub));
    EXPECT_FALSE(one.FindNextFile());
    EXPECT_EQ(one.GetFilePath(), Path("sub\\inner"));
    EXPECT_EQ(one.GetLength(), 3u);

    CFileFind notFolder;
    errno = 0;
    EXPECT_FALSE(notFolder.FindEntries(sub));
    EXPECT_EQ(errno, ENOTDIR);

    // A search may descend into its own current entry.
    ASSERT_TRUE(top.FindEntries(top));
    EXPECT_EQ(Names(Collect(top, Path("sub"))),
              (std::set<std::string>{".", "..", "deeper", "inner"}));

    // An entry gone since it was listed.
    ASSERT_TRUE(DeleteFileA(Path("sub\\inner").c_str()));
    errno = 0;
    EXPECT_EQ(sub.OpenFile(), nullptr);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_FALSE(one.FindFile(sub));
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(FileFindTest, GbkNamesPassThroughByteForByte)
{
    ASSERT_NO_FATAL_FAILURE(Write(Path(kGbkFile), "chinese name"));
    ASSERT_NO_FATAL_FAILURE(MakeFolder(Path(kGbkFolder)));
    ASSERT_NO_FATAL_FAILURE(Write(Path(kGbkFolder + "\\" + kGbkInner), "trail byte"));
    // The bytes were taken as GBK, not as some other code page.
    ASSERT_NE(GetFileAttributesW((Wide(m_dir) + L"\\" + kGbkFileWide).c_str()),
              INVALID_FILE_ATTRIBUTES);

    CFileFind find;
    ASSERT_TRUE(find.FindEntries(m_dir.c_str()));
    EXPECT_EQ(Names(Collect(find, m_dir)),
              (std::set<std::string>{".", "..", "five", "sub", kGbkFile, kGbkFolder}));

    std::map<std::string, std::string> expected = {
        {Path("five"), "12345"},
        {Path("sub\\inner"), "xyz"},
        {Path("sub\\deeper\\leaf"), kLeaf},
        {Path(kGbkFile), "chinese name"},
        {Path(kGbkFolder + "\\" + kGbkInner), "trail byte"},
    };
    EXPECT_EQ(Walk(m_dir), expected);

    // A folder whose last byte is that of '\', given with and without a separator.
    for (const std::string& folder : {Path(kGbkFolder), Path(kGbkFolder) + "\\"})
    {
        SCOPED_TRACE(folder);
        ASSERT_TRUE(find.FindEntries(folder.c_str()));
        EXPECT_EQ(Names(Collect(find, Path(kGbkFolder))),
                  (std::set<std::string>{".", "..", kGbkInner}));
    }

    struct Case
    {
        std::string path;
        std::string name;
    } cases[] = {
        {Path(kGbkFile), kGbkFile},
        {Path(kGbkFolder), kGbkFolder},
        {Path(kGbkFolder + "\\" + kGbkInner), kGbkInner},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        CFileFind one;
        ASSERT_TRUE(one.FindFile(c.path.c_str()));
        EXPECT_FALSE(one.FindNextFile());
        EXPECT_EQ(one.GetFileName(), c.name);
        EXPECT_EQ(one.GetFilePath(), c.path);
    }
}

TEST_F(FileFindTest, NamesTheCodePageCannotHoldAreNoPatterns)
{
    // U+0E01 has no GBK form; listed, a\u0e01b reads "a?b", which as a pattern matches axb.
    std::wstring wideDir = Wide(m_dir);
    HANDLE hFile = CreateFileW((wideDir + L"\\a\u0e01b").c_str(), GENERIC_WRITE, 0, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(hFile, INVALID_HANDLE_VALUE);
    CloseHandle(hFile);
    ASSERT_TRUE(CreateDirectoryW((wideDir + L"\\s\u0e01b").c_str(), nullptr));
    ASSERT_NO_FATAL_FAILURE(Write(Path("axb"), "not this one"));
    ASSERT_NO_FATAL_FAILURE(MakeFolder(Path("sxb")));

    CFileFind find;
    for (const char* pszName : {"a?b", "s?b"})
    {
        SCOPED_TRACE(pszName);
        ASSERT_TRUE(find.FindEntries(m_dir.c_str()));
        ASSERT_TRUE(MoveTo(find, pszName));
        CFileFind other;
        errno = 0;
        EXPECT_FALSE(other.FindFile(find));
        EXPECT_EQ(errno, ENOENT);
    }
    CFileFind other; // find is left on s?b
    errno = 0;
    EXPECT_FALSE(other.FindEntries(find));
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(FileFindTest, FindNextFileSaysWhetherMoreFollow)
{
    ASSERT_NO_FATAL_FAILURE(MakeFolder(Path("one")));
    ASSERT_NO_FATAL_FAILURE(Write(Path("one\\only"), ""));

    CFileFind find;
    EXPECT_FALSE(find.FindNextFile());
    ASSERT_TRUE(find.FindEntries(Path("one").c_str()));
    EXPECT_STREQ(find.GetFileName(), ""); // nothing is current before the first step
    std::vector<BOOL> results;
    std::set<std::string> names;
    for (int i = 0; i < 3; ++i)
    {
        results.push_back(find.FindNextFile());
        names.insert(find.GetFileName());
    }
    EXPECT_EQ(results, (std::vector<BOOL>{TRUE, TRUE, FALSE}));
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "only"}));
    // The last entry stays current.
    std::string last = find.GetFileName();
    EXPECT_FALSE(find.FindNextFile());
    EXPECT_EQ(find.GetFileName(), last);
    EXPECT_EQ(find.GetFilePath(), Path("one\\" + last));

    find.Close();
    EXPECT_FALSE(find.FindNextFile());
    ASSERT_TRUE(find.FindFile(Path("one\\only").c_str()));
    EXPECT_FALSE(find.FindNextFile());
    EXPECT_STREQ(find.GetFileName(), "only");
    FILE* pFile = find.OpenFile();
    ASSERT_NE(pFile, nullptr);
    EXPECT_EQ(ReadAll(pFile), "");
    fclose(pFile);
}

} // namespace

/*
 * Gives the shared FileFindTest fixture its Windows half and adds the tests that hold on Windows
 * alone. SetUp makes a folder named after the process in the temp folder, the helpers fill it with
 * files, folders, links and deep chains, and TearDown takes it all down again. Names travel as GBK
 * bytes in the narrow helpers and as UTF-16 where the code page or MAX_PATH would get in the way.
 * The tests then compare what CFileFind lists, shows and opens with what was written, and check
 * the narrow form that carries names outside the code page. Everything here needs code page 936,
 * and the link helpers need Wine.
 */
#include <windows.h>
#include <winternl.h>

// <windows.h> would rename the member to FindNextFileA here only.
#undef FindNextFile

#include "framework/win32/native_text.h"
#include "tests/file_find_contract.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// A const at namespace scope is local to its file unless it is declared extern, so the word is
// needed for other files to link to these two.
extern const char kPathSeparator = '\\';
extern const size_t kPathLimit = MAX_PATH;

namespace
{

// GBK: 测试文件.txt; 文件乗 and 乗, whose last byte is 0x5C, the byte of '\'.
const std::string kGbkFile = "\xb2\xe2\xca\xd4\xce\xc4\xbc\xfe.txt";
// The same name in UTF-16, kept apart from the conversion, so that a test can tell whether the
// bytes really were read as GBK.
const std::wstring kGbkFileWide = L"\u6d4b\u8bd5\u6587\u4ef6.txt";
const std::string kGbkFolder = "\xce\xc4\xbc\xfe\x81\x5c";
const std::string kGbkInner = "\x81\x5c";

// Converts by the active code page, which SetUp has checked to be GBK. The byte count is room
// enough, since one or two GBK bytes make one UTF-16 unit: kGbkFile is 12 bytes and becomes 8
// units. An empty text converts to 0 units and stays empty.
std::wstring Wide(const std::string& text)
{
    std::wstring wide(text.size(), L'\0');
    int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                static_cast<int>(wide.size()));
    wide.resize(n);
    return wide;
}

// A failed ASSERT returns from this function only, so callers wrap the call in
// ASSERT_NO_FATAL_FAILURE to stop as well. A file already there is emptied first by CREATE_ALWAYS.
void WriteWide(const std::wstring& path, const std::string& content)
{
    HANDLE hFile = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(hFile, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    DWORD nWritten = 0;
    BOOL bWritten =
        ::WriteFile(hFile, content.data(), static_cast<DWORD>(content.size()), &nWritten, nullptr);
    // Closed before the outcome is asserted, because a failing ASSERT returns at once and would
    // leave the handle open.
    CloseHandle(hFile);
    ASSERT_TRUE(bWritten && nWritten == content.size());
}

void Write(const std::string& path, const std::string& content)
{
    // The narrow path goes into any failure message, which WriteWide by itself would give without
    // a name.
    SCOPED_TRACE(path);
    WriteWide(Wide(path), content);
}

// The C++ library's remove_all stops at a path past MAX_PATH. A link to a folder
// is removed, never entered: it may lead back up.
bool RemoveTree(const std::wstring& path)
{
    WIN32_FIND_DATAW data;
    HANDLE hFind = FindFirstFileW((path + L"\\*").c_str(), &data);
    // One flag is both the loop's condition and the outcome: the first entry that cannot be
    // removed ends the walk, and each level above then stops too.
    bool bRemoved = hFind != INVALID_HANDLE_VALUE;
    while (bRemoved)
    {
        const std::wstring name = data.cFileName;
        const std::wstring entry = path + L"\\" + name;
        // The folder's entries for itself and its parent must be passed over, or the recursion
        // would climb out of the tree. A link is tried as a folder first and then as a file, and
        // its test must come before the one for folders, since a link to a folder can carry both
        // attributes.
        if (name == L"." || name == L"..")
            bRemoved = true;
        else if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            bRemoved = RemoveDirectoryW(entry.c_str()) || DeleteFileW(entry.c_str());
        else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            bRemoved = RemoveTree(entry);
        else
            bRemoved = DeleteFileW(entry.c_str());
        // Leaves with bRemoved still true when the listing ends. Had it ended too early, the
        // folder would not be empty and RemoveDirectoryW below would fail, so the result stays
        // honest.
        if (bRemoved && !::FindNextFileW(hFind, &data))
            break;
    }
    // The search handle keeps the folder in use, so it is closed before the folder itself is
    // removed.
    if (hFind != INVALID_HANDLE_VALUE)
        FindClose(hFind);
    return bRemoved && RemoveDirectoryW(path.c_str());
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Wine makes no link with CreateSymbolicLinkW (it reports success all the same)
// and removes none to a folder, but lists a Unix one as a reparse point: the
// links are made and removed by Unix programs, which Wine starts by their Unix
// paths. No handle comes back to wait on, so the outcome is awaited.
bool RunUnix(const wchar_t* pszProgram, const std::wstring& arguments, const std::wstring& awaited,
             bool bToExist)
{
    // CreateProcessW may write into the command line it is given, so it gets a buffer of its own.
    // The program appears twice: "/bin/rm" stays as it is as the first argument, and becomes
    // "Z:\bin\rm" as the application to start.
    std::wstring commandLine = std::wstring(pszProgram) + L" " + arguments;
    std::wstring application = L"Z:" + std::wstring(pszProgram);
    for (wchar_t& c : application)
        if (c == L'/')
            c = L'\\';
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup, &process))
        return false;
    if (process.hProcess)
        CloseHandle(process.hProcess);
    if (process.hThread)
        CloseHandle(process.hThread);
    // Looks up to 200 times, 50 ms apart, so a program that never does its work costs about ten
    // seconds and not a hang.
    for (int i = 0; i < 200 && Exists(awaited) != bToExist; ++i)
        Sleep(50);
    // Looked up once more, so that a change during the last sleep still counts.
    return Exists(awaited) == bToExist;
}

// The path as the Unix programs take it, quoted for their command line.
std::wstring UnixArgument(const std::wstring& path)
{
    using ToUnix = char*(CDECL*)(const wchar_t*);
    // Wine's kernel32 exports this function and that of Windows does not. Without it the result is
    // the empty string, which MakeLink turns into a failure with a message.
    auto pfnToUnix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    char* pszUnix = pfnToUnix ? pfnToUnix(path.c_str()) : nullptr;
    if (!pszUnix)
        return L"";
    // UTF-8 never takes fewer bytes than UTF-16 takes units, so the byte count is room enough.
    std::wstring unix(strlen(pszUnix), L'\0');
    // A length of -1 converts the terminating null too, hence one more unit of room and one less
    // in the result. For "/tmp/" and an e with an acute accent, 7 bytes give 7 units with the
    // null, and the string is cut to 6.
    unix.resize(MultiByteToWideChar(CP_UTF8, 0, pszUnix, -1, unix.data(),
                                    static_cast<int>(unix.size()) + 1) -
                1);
    // The string belongs to the caller and comes from the process heap, so it goes back there and
    // not to free().
    HeapFree(GetProcessHeap(), 0, pszUnix);
    return L"\"" + unix + L"\"";
}

// The links that MakeLink made, removed before the tree that holds them.
std::vector<std::wstring> g_links;

} // namespace

void FileFindTest::SetUp()
{
    ASSERT_EQ(GetACP(), 936u) << "run with LANG=zh_CN.UTF-8: the names here are GBK";
    char szPath[MAX_PATH];
    ASSERT_NE(GetCurrentDirectoryA(MAX_PATH, szPath), 0u);
    // Saved before any test can change the current folder; TearDown goes back to it.
    m_cwd = szPath;
    ASSERT_NE(GetTempPathA(MAX_PATH, szPath), 0u);
    // GetTempPathA ends its answer with a separator, so none is added. The process id keeps runs
    // at the same time apart, and a folder left by an earlier process of the same id makes
    // CreateDirectoryA, and so the test, fail.
    m_dir = std::string(szPath) + "file_find_test." + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryA(m_dir.c_str(), nullptr)) << m_dir << ": error " << GetLastError();
}

void FileFindTest::TearDown()
{
    // Must come first: Windows does not remove a folder that is some process's current one, and
    // many tests make m_dir or a folder below it current.
    EXPECT_TRUE(SetCurrentDirectoryA(m_cwd.c_str()));
    for (const std::wstring& link : g_links)
        EXPECT_TRUE(RunUnix(L"/bin/rm", L"-- " + UnixArgument(link), link, false));
    // The list outlives the fixture object, so without this the next test would try to remove
    // these links again.
    g_links.clear();
    EXPECT_TRUE(RemoveTree(LongPath(Wide(m_dir)))); // long paths too
}

std::string FileFindTest::Path(const std::string& relative) const
{
    // Replacing byte by byte is right even in GBK text: the second byte of a character is 0x40 or
    // above, so a '/' (0x2F) is never half of one. The opposite replacement would break names such
    // as kGbkInner.
    std::string path = m_dir + "\\" + relative;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

void FileFindTest::MakeFolder(const std::string& relative) const
{
    // Makes one level only, so the parent must already be there.
    ASSERT_TRUE(CreateDirectoryA(Path(relative).c_str(), nullptr))
        << relative << ": error " << GetLastError();
}

void FileFindTest::WriteFile(const std::string& relative, const std::string& content) const
{
    Write(Path(relative), content);
}

void FileFindTest::MakeLink(const std::string& relative, const std::string& target) const
{
    // The target goes to ln as given, so a relative one is read from the folder that holds the
    // link: "slink" to "sub" means the sub beside it. The "--" keeps names that begin with a dash
    // from being read as options.
    const std::wstring link = Wide(Path(relative));
    const std::wstring unixLink = UnixArgument(link);
    ASSERT_FALSE(unixLink.empty()) << "no Unix path for " << relative << ": not under Wine?";
    ASSERT_TRUE(RunUnix(L"/bin/ln", L"-s -- \"" + Wide(target) + L"\" " + unixLink, link, true))
        << relative;
    // Recorded only once the link has been seen, so TearDown does not wait for the end of one that
    // was never made.
    g_links.push_back(link);
}

void FileFindTest::WriteSparse(const std::string& relative, unsigned long long nLength) const
{
    HANDLE hFile = CreateFileA(Path(relative).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(hFile, INVALID_HANDLE_VALUE) << relative << ": error " << GetLastError();
    DWORD nReturned = 0;
    // The result is not checked, because the length set below does not depend on it: a file system
    // without sparse files only spends more room on the same file.
    DeviceIoControl(hFile, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &nReturned, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(nLength);
    // Moving the pointer past the end changes nothing by itself; SetEndOfFile makes that position
    // the length. No content is written.
    BOOL bSet = SetFilePointerEx(hFile, end, nullptr, FILE_BEGIN) && SetEndOfFile(hFile);
    CloseHandle(hFile);
    ASSERT_TRUE(bSet) << relative;
}

void FileFindTest::RemoveFile(const std::string& relative) const
{
    ASSERT_TRUE(DeleteFileA(Path(relative).c_str())) << relative << ": error " << GetLastError();
}

void FileFindTest::SetCurrentFolder(const std::string& path) const
{
    // This changes the whole process, so relative paths in the rest of the test start here until
    // TearDown goes back.
    ASSERT_TRUE(SetCurrentDirectoryA(path.c_str())) << path << ": error " << GetLastError();
}

int FileFindTest::OpenHandles()
{
    // Wine's GetProcessHandleCount always answers 0; the system's list of every
    // handle it holds is right, under Wine as on Windows.
    struct Entry
    {
        // The members follow the system's own record in order and size, since the buffer is read
        // through this struct; changing one would shift all that follow.
        PVOID pObject;
        ULONG_PTR nProcess;
        ULONG_PTR nHandle;
        ULONG nAccess;
        USHORT nBackTrace;
        USHORT nType;
        ULONG nAttributes;
        ULONG nReserved;
    };
    struct Handles
    {
        ULONG_PTR nCount;
        ULONG_PTR nReserved;
        // Stands for the first of nCount entries that follow one another in the buffer, and so is
        // indexed past its declared size.
        Entry entries[1];
    };
    constexpr auto kExtendedHandleInformation = static_cast<SYSTEM_INFORMATION_CLASS>(64);
    constexpr NTSTATUS kTooSmall = static_cast<NTSTATUS>(0xC0000004L);
    std::vector<char> buffer(1 << 16);
    NTSTATUS nStatus;
    ULONG nNeeded = 0;
    // The size is found by trying: 65536 bytes, then 131072, and so on. The list covers all
    // processes and can grow between two calls, so each round asks anew with twice the room.
    while ((nStatus = NtQuerySystemInformation(kExtendedHandleInformation, buffer.data(),
                                               static_cast<ULONG>(buffer.size()), &nNeeded)) ==
           kTooSmall)
        buffer.resize(buffer.size() * 2);
    EXPECT_EQ(nStatus, 0);
    const auto* pHandles = reinterpret_cast<const Handles*>(buffer.data());
    int n = 0;
    // EXPECT_EQ does not return, so the status is tested again here: after a failed query the
    // buffer is not read and the answer is 0. Otherwise each entry owned by this process adds one.
    for (ULONG_PTR i = 0; nStatus == 0 && i < pHandles->nCount; ++i)
        n += pHandles->entries[i].nProcess == GetCurrentProcessId();
    return n;
}

// Built at the first call and kept until the program ends, so the reference stays valid for
// callers.
const std::vector<std::string>& FileFindTest::OddNames()
{
    // A pattern's characters are the system's; '[' is not one of them. The GBK
    // names end in bytes of other meaning alone: 0x5C is '\'.
    static const std::vector<std::string> names = {
        "a", "[ab]", "%s%n", "-rf", ".hidden", " leading", kGbkFile, kGbkInner, "caf\xa8\xa6",
    };
    return names;
}

// Two bytes a level: past MAX_PATH well before the bottom.
const int FileFindTest::kDeepChain = 200;

void FileFindTest::MakeChain() const
{
    // The long-path form is needed from the start, as the path grows by 400 characters in all and
    // ordinary calls would stop part of the way down. Each call makes one level inside the one
    // before.
    std::wstring path = LongPath(Wide(m_dir));
    for (int i = 0; i < kDeepChain; ++i)
    {
        path += L"\\d";
        ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr)) << i << ": error " << GetLastError();
    }
    ASSERT_NO_FATAL_FAILURE(WriteWide(path + L"\\leaf", kLeaf));
}

void FileFindTest::RemoveChain() const
{
    // Starts at the top "d" and recurses through every level, leaving the rest of the test's
    // folder in place.
    EXPECT_TRUE(RemoveTree(LongPath(Wide(Path("d")))));
}

namespace
{

TEST_F(FileFindTest, FolderSpellingsListUnderOneAbsoluteFolder)
{
    ASSERT_NO_FATAL_FAILURE(MakeTree());
    const std::set<std::string> top = {".", "..", "five", "sub"};
    const std::set<std::string> sub = {".", "..", "inner", "deeper"};
    std::string slashed = m_dir;
    for (char& c : slashed)
        if (c == '\\')
            c = '/';
    struct Case
    {
        // Each case makes cwd current, asks for folder, and expects the entries under absolute,
        // however the folder was spelled. From "sub", for example, ".." must list m_dir under its
        // full name.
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
    // Shorter than this and nothing would follow the "C:\"; MAX_PATH or more would mean that the
    // buffer was too small to be filled.
    ASSERT_GT(nLength, 3u);
    ASSERT_LT(nLength, static_cast<UINT>(MAX_PATH));
    // For "C:\windows" this takes "C:", and the next line takes "windows" from the fourth
    // character on.
    const std::string drive(szWindows, 2);
    const std::string windows(szWindows + 3);
    // A system folder further down would not be an entry of the root, and the checks below would
    // look for the wrong name.
    ASSERT_EQ(windows.find('\\'), std::string::npos) << szWindows;

    for (const std::string& root : {drive + "\\", drive + "/"})
    {
        SCOPED_TRACE(root);
        CFileFind find;
        ASSERT_TRUE(find.FindEntries(root.c_str()));
        std::map<std::string, Seen> seen = Collect(find, drive);
        // Asserted before the lookup below, because operator[] would add an empty entry for a
        // missing name.
        ASSERT_TRUE(seen.count(windows));
        EXPECT_TRUE(seen[windows].bDir);
    }

    // The root by itself, and a listing made from it.
    CFileFind root;
    ASSERT_TRUE(root.FindFile((drive + "\\").c_str()));
    // FALSE says that no further entry follows, not that there is none: the getters after it
    // describe the entry that FindFile found. The tests for single paths below rely on the same
    // order.
    EXPECT_FALSE(root.FindNextFile());
    EXPECT_TRUE(root.IsDirectory());
    EXPECT_EQ(root.GetFilePath(), drive + "\\");
    CFileFind find;
    ASSERT_TRUE(find.FindEntries(root));
    EXPECT_TRUE(Collect(find, drive).count(windows));
}

// The system's listing carries each entry's length, as it was when listed; the
// Linux search reads it when asked.
TEST_F(FileFindTest, ListingKeepsTheLengthsItRead)
{
    ASSERT_NO_FATAL_FAILURE(WriteFile("five", "12345"));
    CFileFind find;
    ASSERT_TRUE(find.FindEntries(m_dir.c_str()));
    ASSERT_TRUE(MoveTo(find, "five"));
    // The file grows to 8 bytes after the search has moved to it, yet the length asked for next
    // must be the 5 it had when listed.
    ASSERT_NO_FATAL_FAILURE(WriteFile("five", "12345678"));
    EXPECT_EQ(find.GetLength(), 5u);
}

TEST_F(FileFindTest, FindFileTakesTheSystemsSpellings)
{
    ASSERT_NO_FATAL_FAILURE(MakeTree());
    ASSERT_TRUE(SetCurrentDirectoryA(m_dir.c_str()));
    const PathCase cases[] = {
        {".\\sub\\..\\five", 0, false, 5, "five", Path("five")},
        {"FIVE", 0, false, 5, "five", Path("five")}, // the name as stored
        {"sub\\", 0, true, 0, "sub", Path("sub")},
        {Path("sub\\deeper/"), 0, true, 0, "deeper", Path("sub\\deeper")},
        {"five\\", ENOTDIR, false, 0, "", ""},
        {"missing\\five", ENOENT, false, 0, "", ""},
        // A wildcard short of the last part makes no pattern.
        {"su?\\inner", ENOENT, false, 0, "", ""},
    };
    for (const PathCase& c : cases)
        ExpectFound(c);

    CFileFind find;
    // Cleared first, so that the ENOENT below can only have been set by this call. FindEntries
    // takes a folder's name and no pattern, so "su?" fails although "sub" is there.
    errno = 0;
    EXPECT_FALSE(find.FindEntries("su?"));
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(FileFindTest, GbkNamesPassThroughByteForByte)
{
    ASSERT_NO_FATAL_FAILURE(MakeTree());
    ASSERT_NO_FATAL_FAILURE(Write(Path(kGbkFile), "chinese name"));
    ASSERT_NO_FATAL_FAILURE(MakeFolder(kGbkFolder));
    ASSERT_NO_FATAL_FAILURE(Write(Path(kGbkFolder + "\\" + kGbkInner), "trail byte"));
    // The bytes were taken as GBK, not as some other code page.
    ASSERT_NE(GetFileAttributesW((Wide(m_dir) + L"\\" + kGbkFileWide).c_str()),
              INVALID_FILE_ATTRIBUTES);

    // The same object serves the listings that follow, so this also checks that a new search
    // replaces the one before.
    CFileFind find;
    ASSERT_TRUE(find.FindEntries(m_dir.c_str()));
    EXPECT_EQ(Names(Collect(find, m_dir)),
              (std::set<std::string>{".", "..", "five", "sub", kGbkFile, kGbkFolder}));

    Files expected = {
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
        // Both spellings must give paths under the folder without an added separator. Code that
        // looked only at the last byte would take the 0x5C of the folder's name for a separator
        // already there.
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

TEST_F(FileFindTest, APatternListsEveryEntryItMatches)
{
    ASSERT_NO_FATAL_FAILURE(MakeTree());
    ASSERT_NO_FATAL_FAILURE(Write(Path("fig"), "f"));
    ASSERT_NO_FATAL_FAILURE(Write(Path("sub\\in"), "in"));
    // A link to a folder is left out of the matches, as out of a listing.
    ASSERT_NO_FATAL_FAILURE(MakeLink("slink", "sub"));
    ASSERT_TRUE(SetCurrentDirectoryA(m_dir.c_str()));
    // clang-format off
    struct Case
    {
        // The folder part may be relative, absolute or roundabout; the matches are still expected
        // under the full path in folder. "*.*" also takes names without a dot, as is usual on
        // Windows.
        std::string pattern;
        std::string folder; // of the matches
        std::set<std::string> names;
    } cases[] = {
        {"fiv?",                   m_dir,       {"five"}},
        {"fi?",                    m_dir,       {"fig"}},
        {"f*",                     m_dir,       {"five", "fig"}},
        {"*.*",                    m_dir,       {".", "..", "five", "fig", "sub"}},
        {"s*",                     m_dir,       {"sub"}},
        {Path("sub\\in*"),         Path("sub"), {"in", "inner"}},
        {"sub/??",                 Path("sub"), {"..", "in"}},
        {".\\sub\\..\\sub\\d*",   Path("sub"), {"deeper"}},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pattern);
        // Holds even where the pattern matches a folder, as "s*" does with "sub": a pattern is not
        // itself a folder.
        EXPECT_FALSE(IsFolder(c.pattern.c_str()));
        CFileFind find;
        ASSERT_TRUE(find.FindFile(c.pattern.c_str()));
        EXPECT_EQ(Names(Collect(find, c.folder)), c.names);
    }

    // A folder that a pattern matches is walked like any other.
    CFileFind find;
    ASSERT_TRUE(find.FindFile("s*"));
    // Moves to the only match, "sub", from which the next search is made. The result is FALSE for
    // a single match and so is not checked.
    find.FindNextFile();
    CFileFind sub;
    ASSERT_TRUE(sub.FindEntries(find));
    EXPECT_EQ(Names(Collect(sub, Path("sub"))),
              (std::set<std::string>{".", "..", "in", "inner", "deeper"}));

    // In the long-path form a path is taken as it stands.
    errno = 0;
    // After this prefix Windows does not expand or tidy a path, so the name sought is literally
    // "f*", and no such file exists.
    EXPECT_FALSE(find.FindFile(("\\\\?\\" + Path("f*")).c_str()));
    EXPECT_EQ(errno, ENOENT);

    for (const char* pszPattern : {"x*", "fiv??", "missing\\*", "sl*"})
    {
        SCOPED_TRACE(pszPattern);
        errno = 0;
        EXPECT_FALSE(find.FindFile(pszPattern));
        EXPECT_EQ(errno, ENOENT);
    }
}

// Names the code page cannot hold, each as it is shown: '?' for a character with no
// GBK form (each half of a surrogate pair), never a look-alike that names another file.
// clang-format off
const struct
{
    // The test tells files from folders by the dot in this name, so a new row for a file needs one
    // and a row for a folder must have none. Each row also needs its entry made on disk by the
    // test.
    std::wstring wide;
    std::string shown;
} kForeignNames[] = {
    {L"p\u00b2q.txt",                "p?q.txt"},    // not "p2q.txt"
    {L"\u00b5s.txt",                 "?s.txt"},     // micro sign, not Greek mu
    {L"\u00a5.txt",                  "?.txt"},      // yen sign, not the full-width one
    {L"\ub4dc\ub86d.txt",            "??.txt"},
    {L"cr\u00e8me br\u00fbl\u00e9e.txt", "cr\xa8\xa8me br?l\xa8\xa6" "e.txt"},
    {L"\ud3f4\ub354",                "??"},
    {L"emoji\U0001F600dir",          "emoji??dir"},
    {L"na\u00efve",                  "na?ve"},
};
// clang-format on

TEST_F(FileFindTest, NamesTheCodePageCannotHoldAreReachedByTheirRealNames)
{
    ASSERT_NO_FATAL_FAILURE(MakeTree());
    const std::wstring dir = Wide(m_dir);
    // Beside each look-alike, the name the system's best fit would show it as: both
    // must be hashed, each as itself, and shown apart.
    ASSERT_NO_FATAL_FAILURE(Write(Path("p2q.txt"), "plain two"));
    ASSERT_NO_FATAL_FAILURE(Write(Path("\xa6\xcc"
                                       "s.txt"),
                                  "Greek mu"));
    ASSERT_NO_FATAL_FAILURE(Write(Path("\xa3\xa4.txt"), "full-width yen"));
    ASSERT_NO_FATAL_FAILURE(WriteWide(dir + L"\\\u00a5.txt", "yen"));
    ASSERT_NO_FATAL_FAILURE(WriteWide(dir + L"\\p\u00b2q.txt", "superscript two"));
    ASSERT_NO_FATAL_FAILURE(WriteWide(dir + L"\\\u00b5s.txt", "micro sign"));
    ASSERT_NO_FATAL_FAILURE(WriteWide(dir + L"\\\ub4dc\ub86d.txt", "korean"));
    ASSERT_NO_FATAL_FAILURE(WriteWide(dir + L"\\cr\u00e8me br\u00fbl\u00e9e.txt", "latin"));
    // Each of these gets the same two files, one with a plain name and one the code page cannot
    // hold, so that a walk has to go through one such name to reach another.
    for (const wchar_t* pszFolder : {L"\ud3f4\ub354", L"emoji\U0001F600dir", L"na\u00efve"})
    {
        ASSERT_TRUE(CreateDirectoryW((dir + L"\\" + pszFolder).c_str(), nullptr));
        ASSERT_NO_FATAL_FAILURE(WriteWide(dir + L"\\" + pszFolder + L"\\in", "in"));
        ASSERT_NO_FATAL_FAILURE(
            WriteWide(dir + L"\\" + pszFolder + L"\\\ub4dc\ub86d.txt", "korean inside"));
    }
    // A GBK folder holding a name it cannot hold.
    ASSERT_NO_FATAL_FAILURE(MakeFolder(kGbkFolder));
    ASSERT_NO_FATAL_FAILURE(WriteWide(Wide(Path(kGbkFolder)) + L"\\\ub4dc\ub86d.txt", "in gbk"));

    Files expected = {
        {Path("five"), "12345"},
        {Path("sub\\inner"), "xyz"},
        {Path("sub\\deeper\\leaf"), kLeaf},
        {Path("p2q.txt"), "plain two"},
        {Path("p?q.txt"), "superscript two"},
        {Path("\xa6\xcc"
              "s.txt"),
         "Greek mu"},
        {Path("?s.txt"), "micro sign"},
        {Path("\xa3\xa4.txt"), "full-width yen"},
        {Path("?.txt"), "yen"},
        {Path("??.txt"), "korean"},
        {Path("cr\xa8\xa8me br?l\xa8\xa6"
              "e.txt"),
         "latin"},
        {Path(kGbkFolder + "\\??.txt"), "in gbk"},
    };
    // The same three folders in their shown form; the paths expected are built from the shown
    // names, while the files were made under the real ones.
    for (const char* pszFolder : {"??", "emoji??dir", "na?ve"})
    {
        expected.emplace(Path(pszFolder) + "\\in", "in");
        expected.emplace(Path(pszFolder) + "\\??.txt", "korean inside");
    }
    EXPECT_EQ(Walk(m_dir), expected);

    // Handed over as the program is handed a dropped item or a quoted path.
    for (const auto& name : kForeignNames)
    {
        const std::string narrow = PathFromNative(dir + L"\\" + name.wide);
        SCOPED_TRACE(name.shown);
        // The mark says that the whole path is spelled in hexadecimal, since the code page cannot
        // hold part of it.
        EXPECT_EQ(narrow[0], '|');
        CFileFind one;
        ASSERT_TRUE(one.FindFile(narrow.c_str()));
        EXPECT_FALSE(one.FindNextFile());
        EXPECT_EQ(one.GetFileName(), name.shown);
        // The shown path is for reading only: its '?' does not lead back to the file, which is why
        // OpenFile is tried on the search itself further down.
        EXPECT_EQ(one.GetFilePath(), Path(name.shown));
        const bool bFolder = name.wide.find(L'.') == std::wstring::npos;
        EXPECT_EQ(one.IsDirectory() != FALSE, bFolder);
        EXPECT_EQ(IsFolder(narrow.c_str()) != FALSE, bFolder);
        CFileFind listing;
        EXPECT_EQ(listing.FindEntries(narrow.c_str()) != FALSE, bFolder);
        if (bFolder)
        {
            EXPECT_EQ(Names(Collect(listing, Path(name.shown))),
                      (std::set<std::string>{".", "..", "in", "??.txt"}));
            // A folder has no content to read, so the rest is for files.
            continue;
        }
        FILE* pFile = one.OpenFile();
        ASSERT_NE(pFile, nullptr);
        const std::string content = ReadAll(pFile);
        fclose(pFile);
        // These are the contents of the three look-alikes. Had the name been narrowed by best fit,
        // "p?q.txt" would have opened "p2q.txt" and read "plain two".
        EXPECT_NE(content, "plain two");
        EXPECT_NE(content, "Greek mu");
        EXPECT_NE(content, "full-width yen");
    }
}

TEST_F(FileFindTest, LongPathFormReachesNamesAsTheyStand)
{
    ASSERT_NO_FATAL_FAILURE(MakeTree());
    // Names that the ordinary form would lose their last dot or blank.
    const std::wstring dir = LongPath(Wide(m_dir));
    ASSERT_NO_FATAL_FAILURE(WriteWide(dir + L"\\trail.", "dot"));
    ASSERT_NO_FATAL_FAILURE(WriteWide(dir + L"\\blank ", "blank"));
    // The name that "trail." turns into in the ordinary form, so that opening the wrong one of the
    // two shows up as "no dot".
    ASSERT_NO_FATAL_FAILURE(Write(Path("trail"), "no dot"));

    // clang-format off
    Files expected = {
        {Path("five"), "12345"},
        {Path("sub\\inner"), "xyz"},
        {Path("sub\\deeper\\leaf"), kLeaf},
        {Path("trail."), "dot"},
        {Path("blank "), "blank"},
        {Path("trail"), "no dot"},
    };
    // clang-format on
    EXPECT_EQ(Walk(m_dir), expected);

    for (const char* pszName : {"trail.", "blank "})
    {
        SCOPED_TRACE(pszName);
        const std::string path = PathFromNative(dir + L"\\" + Wide(pszName));
        // No mark is needed here, but the prefix has to stay, or the last dot or blank would be
        // lost on the way back.
        ASSERT_EQ(path, "\\\\?\\" + Path(pszName)); // the code page holds it
        CFileFind one;
        ASSERT_TRUE(one.FindFile(path.c_str()));
        EXPECT_FALSE(one.FindNextFile());
        EXPECT_EQ(one.GetFileName(), std::string(pszName));
        EXPECT_EQ(one.GetFilePath(), Path(pszName)); // shown without the prefix
        FILE* pFile = one.OpenFile();
        ASSERT_NE(pFile, nullptr);
        EXPECT_NE(ReadAll(pFile), "no dot");
        fclose(pFile);
    }

    CFileFind find;
    ASSERT_TRUE(find.FindEntries(PathFromNative(dir + L"\\sub\\").c_str()));
    EXPECT_EQ(Names(Collect(find, Path("sub"))),
              (std::set<std::string>{".", "..", "inner", "deeper"}));
    EXPECT_TRUE(IsFolder(PathFromNative(dir + L"\\sub").c_str()));
    // A drive's root, by itself.
    const std::wstring root = LongPath(Wide(m_dir.substr(0, 3)));
    ASSERT_TRUE(find.FindFile(PathFromNative(root).c_str()));
    EXPECT_FALSE(find.FindNextFile());
    EXPECT_EQ(find.GetFilePath(), m_dir.substr(0, 3));
}

TEST_F(FileFindTest, NarrowFormRoundTrips)
{
    // clang-format off
    struct Case
    {
        // Both directions are checked for every row. A marked path is '|' and four hexadecimal
        // digits for each UTF-16 unit: "a" and U+1F600 are the units 0061, d83d and de00, so
        // "|0061d83dde00". A leading '|' must itself be marked, or "|x" would be read as
        // hexadecimal.
        std::wstring wide;
        std::string narrow;
    } cases[] = {
        {L"",                      ""},
        {L"C:\\a b\\x.txt",        "C:\\a b\\x.txt"},
        {kGbkFileWide,             kGbkFile},                    // GBK converts both ways
        {L"caf\u00e9",             "caf\xa8\xa6"},
        {L"\u00b2",                "|00b2"},                     // would come back as "2"
        {L"a\U0001F600",           "|0061d83dde00"},             // would come back as "a??"
        {L"|x",                    "|007c0078"},                 // would read as marked
        {L"\xdc00",                "|dc00"},                     // a lone surrogate too
    };
    // clang-format on
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.narrow);
        EXPECT_EQ(PathFromNative(c.wide), c.narrow);
        EXPECT_EQ(PathToNative(c.narrow.c_str()), c.wide);
    }
    // Three digits, a letter that is no digit, and one digit too many: each gives an empty path,
    // not the part that could be read.
    for (const char* pszMalformed : {"|00b", "|00g2", "|0061d"})
        EXPECT_EQ(PathToNative(pszMalformed), L"") << pszMalformed;
}

TEST_F(FileFindTest, CommandLineKeepsItsQuotesAndEveryPath)
{
    // clang-format off
    struct Case
    {
        std::wstring commandLine;
        std::string after; // what the program is given
    } cases[] = {
        {L"kelomd5.exe",                              ""},
        {L"kelomd5.exe  \t \"a\" b",                  "\"a\" b"},
        {L"\"C:\\my files\\kelomd5.exe\" \"a\"",      "\"a\""},
        {L"C:\\x\"y z\"\\kelomd5.exe \"a\"",          "\"a\""},
        {L"k \"" + kGbkFileWide + L"\" \"\"",         "\"" + kGbkFile + "\" \"\""},
        {L"k x\"p\u00b2q\"\"\u00b5\" y\u00b2 \"unterminated \ub4dc",
         "x\"|007000b20071\"\"|00b5\"|0020007900b20020\"|0075006e007400650072006d0069006e00610074006500640020b4dc"},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.after);
        EXPECT_EQ(CommandLineFromNative(c.commandLine.c_str()), c.after);
    }
}

TEST_F(FileFindTest, LongPathsAreListedAndOpened)
{
    ASSERT_NO_FATAL_FAILURE(MakeTree());
    // Past 300 bytes, made of parts the code page holds and parts it cannot.
    std::wstring wide = Wide(m_dir);
    std::string shown = m_dir;
    // Each round adds 52 characters to both spellings, a separator, 50 letters and the one
    // character that is shown as '?'. The letter changes with i, so every level has its own name.
    for (int i = 0; wide.size() < 300; ++i)
    {
        const std::wstring part = std::wstring(50, L'a' + i) + L"\ud3f4";
        wide += L"\\" + part;
        shown += "\\" + std::string(50, 'a' + i) + "?";
        // The prefix is needed because CreateDirectoryW otherwise refuses paths near MAX_PATH; the
        // folders must exist before the search is tried on them.
        ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + wide).c_str(), nullptr)) << GetLastError();
    }
    ASSERT_NO_FATAL_FAILURE(WriteWide(L"\\\\?\\" + wide + L"\\deep.txt", "deep"));
    ASSERT_NO_FATAL_FAILURE(WriteWide(L"\\\\?\\" + wide + L"\\\u00b2", "deeper"));
    ASSERT_GT(shown.size(), 300u);

    Files expected = {
        {Path("five"), "12345"},
        {Path("sub\\inner"), "xyz"},
        {Path("sub\\deeper\\leaf"), kLeaf},
        {shown + "\\deep.txt", "deep"},
        {shown + "\\?", "deeper"},
    };
    EXPECT_EQ(Walk(m_dir), expected);

    // Given without the prefix, so reaching a path of this length is left to the code under test.
    const std::string narrow = PathFromNative(wide);
    EXPECT_TRUE(IsFolder(narrow.c_str()));
    CFileFind find;
    ASSERT_TRUE(find.FindEntries(narrow.c_str()));
    EXPECT_EQ(Names(Collect(find, shown)), (std::set<std::string>{".", "..", "deep.txt", "?"}));
    ASSERT_TRUE(find.FindFile(PathFromNative(wide + L"\\deep.txt").c_str()));
    EXPECT_FALSE(find.FindNextFile());
    EXPECT_EQ(find.GetFilePath(), shown + "\\deep.txt");
    EXPECT_EQ(find.GetLength(), 4u);
    FILE* pFile = find.OpenFile();
    ASSERT_NE(pFile, nullptr) << errno;
    EXPECT_EQ(ReadAll(pFile), "deep");
    fclose(pFile);
    // Unlike the prefixed form, this one is still a pattern, although the '*' arrives inside a
    // marked path as 002a.
    ASSERT_TRUE(find.FindFile(PathFromNative(wide + L"\\*").c_str()));
    EXPECT_EQ(Names(Collect(find, shown)), (std::set<std::string>{".", "..", "deep.txt", "?"}));
}

} // namespace

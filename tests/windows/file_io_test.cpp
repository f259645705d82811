// Whole files read and replaced on Windows, under Wine: any real name is
// reached through the program's narrow form, and a replacement that fails
// leaves the old file as it was and nothing of its own behind.
#include "framework/win32/win32.h"

#include "framework/file_io.h"
#include "framework/win32/native_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace
{
// Runs whole-file replacement and reading against a real directory that each test gets fresh.
// SetUp creates the directory, the tests build wide paths in it and narrow them for the calls
// under test, and TearDown empties and removes it. Listing the directory through the wide API
// shows both that a file got its exact name and that no extra file stayed behind.
class FileIo : public testing::Test
{
protected:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // GetTempPathW ends its result with a backslash, so none is added. The process id keeps
        // simultaneous runs apart, but tests in one process share the name, so CreateDirectoryW
        // fails if the previous test's directory remains.
        m_root = std::wstring(temp) + L"file_io_test." + std::to_wstring(GetCurrentProcessId());
        ASSERT_TRUE(CreateDirectoryW(m_root.c_str(), nullptr));
    }
    void TearDown() override
    {
        // DeleteFileW does not delete directories, so a test that makes a subdirectory must remove
        // it itself.
        for (const std::wstring& name : Names())
            DeleteFileW((m_root + L"\\" + name).c_str());
        RemoveDirectoryW(m_root.c_str());
    }

    std::wstring Path(const std::wstring& name) const { return m_root + L"\\" + name; }
    static std::string Narrow(const std::wstring& path) { return PathFromNative(path); }

    std::vector<std::wstring> Names() const
    {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW data;
        HANDLE hFind = FindFirstFileW((m_root + L"\\*").c_str(), &data);
        if (hFind == INVALID_HANDLE_VALUE)
            return names;
        do
        {
            // The pattern also matches the directory's own dot entries.
            if (wcscmp(data.cFileName, L".") != 0 && wcscmp(data.cFileName, L"..") != 0)
                names.push_back(data.cFileName);
        } while (FindNextFileW(hFind, &data));
        FindClose(hFind);
        return names;
    }

    std::wstring m_root;
};

TEST_F(FileIo, RealNamesAreWrittenAndReadBack)
{
    // Names the code page cannot hold travel in the marked form.
    for (const wchar_t* pszName :
         {L"p\u00b2q.md5", L"\ud55c\uad6d\uc5b4.md5", L"\U0001F600.md5", L"\u6821\u9a8c.md5"})
    {
        const std::string path = Narrow(Path(pszName));
        // The explicit length 5 keeps the embedded null; with the filler the content is 70005
        // bytes, under the 1048576 limit but over the 1000 one.
        const std::string content = std::string("a\0b\r\n", 5) + std::string(70000, 'x');
        // The first call creates the file, so the second has an old one to replace.
        ASSERT_EQ(AfxReplaceFile(path.c_str(), "old"), 0);
        ASSERT_EQ(AfxReplaceFile(path.c_str(), content), 0);
        std::string read;
        EXPECT_EQ(AfxReadWholeFile(path.c_str(), 1 << 20, read), 0);
        EXPECT_EQ(read, content);
        EXPECT_EQ(AfxReadWholeFile(path.c_str(), 1000, read), EFBIG);
        EXPECT_EQ(Names(), std::vector<std::wstring>{pszName});
        DeleteFileW(Path(pszName).c_str());
    }
}

TEST_F(FileIo, FailedReplacementLeavesTheOldFileAndNothingElse)
{
    const std::wstring kept = Path(L"kept.md5");
    ASSERT_EQ(AfxReplaceFile(Narrow(kept).c_str(), "kept\n"), 0);
    ASSERT_TRUE(CreateDirectoryW(Path(L"folder").c_str(), nullptr));
    std::string read;
    EXPECT_EQ(AfxReplaceFile(Narrow(Path(L"folder")).c_str(), "new"), EISDIR);
    EXPECT_EQ(AfxReadWholeFile(Narrow(Path(L"folder")).c_str(), 100, read), EISDIR);
    EXPECT_EQ(AfxReplaceFile(Narrow(Path(L"missing\\x.md5")).c_str(), "new"), ENOENT);
    RemoveDirectoryW(Path(L"folder").c_str());

    // Another program holds the file open with no sharing.
    HANDLE hHolder = CreateFileW(kept.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hHolder, INVALID_HANDLE_VALUE);
    const int nError = AfxReplaceFile(Narrow(kept).c_str(), "new");
    // The handle shares nothing, so it must be closed before the file can be read back.
    CloseHandle(hHolder);
    EXPECT_TRUE(nError == EBUSY || nError == EACCES) << nError;
    EXPECT_EQ(AfxReadWholeFile(Narrow(kept).c_str(), 100, read), 0);
    EXPECT_EQ(read, "kept\n");
    EXPECT_EQ(Names(), std::vector<std::wstring>{L"kept.md5"});
}
} // namespace

// Whole files read and replaced: what is read is the file's bytes, and a
// replacement that fails anywhere leaves the old file as it was and nothing
// of its own behind.
#include "framework/file_io.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
class FileIo : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/file_io_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + m_root + "'").c_str()); }

    std::string Path(const std::string& name) const { return m_root + "/" + name; }

    static void Write(const std::string& path, const std::string& data)
    {
        FILE* pFile = std::fopen(path.c_str(), "wb");
        ASSERT_NE(pFile, nullptr);
        std::fwrite(data.data(), 1, data.size(), pFile);
        std::fclose(pFile);
    }

    static std::string Read(const std::string& path)
    {
        std::string data;
        EXPECT_EQ(AfxReadWholeFile(path.c_str(), 1 << 20, data), 0) << path;
        return data;
    }

    // The names in a folder: a temporary file left behind shows here.
    static std::vector<std::string> Names(const std::string& folder)
    {
        std::vector<std::string> names;
        if (DIR* pDir = opendir(folder.c_str()))
        {
            while (dirent* pEntry = readdir(pDir))
                if (std::string(pEntry->d_name) != "." && std::string(pEntry->d_name) != "..")
                    names.push_back(pEntry->d_name);
            closedir(pDir);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string m_root;
};

// Bytes of every kind: a NUL, CR LF, bytes that are not UTF-8.
const std::string kContent = std::string("a\0b\r\nc\xff\xfe d\n", 12) + std::string(100000, 'x');

TEST_F(FileIo, ReplacementIsReadBackWholeAndKeepsTheFilesMode)
{
    const std::string path = Path("sums.md5");
    // New, then over a file with a mode of its own, through a link to it.
    ASSERT_EQ(AfxReplaceFile(path.c_str(), "old\n"), 0);
    EXPECT_EQ(Read(path), "old\n");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_EQ(symlink("sums.md5", Path("link.md5").c_str()), 0);

    ASSERT_EQ(AfxReplaceFile(Path("link.md5").c_str(), kContent), 0);
    EXPECT_EQ(Read(path), kContent);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_EQ(lstat(Path("link.md5").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(Names(m_root), (std::vector<std::string>{"link.md5", "sums.md5"}));

    // Given up before the end, as when the window closes in the middle.
    {
        CFileReplacement file;
        ASSERT_EQ(file.Open(path.c_str()), 0);
        ASSERT_EQ(file.Write("half"), 0);
    }
    EXPECT_EQ(Read(path), kContent);
    EXPECT_EQ(Names(m_root), (std::vector<std::string>{"link.md5", "sums.md5"}));

    ASSERT_EQ(AfxReplaceFile(path.c_str(), ""), 0);
    EXPECT_EQ(Read(path), "");
}

TEST_F(FileIo, FailedReplacementLeavesTheOldFileAndNothingElse)
{
    ASSERT_EQ(mkdir(Path("folder").c_str(), 0755), 0);
    Write(Path("kept.md5"), "kept\n");
    struct Case
    {
        const char* what;
        std::string path;
        int nError;
        rlim_t nFileSizeLimit;
    };
    const Case cases[] = {
        {"the target is a folder", Path("folder"), EISDIR, RLIM_INFINITY},
        {"the folder is missing", Path("missing/x.md5"), ENOENT, RLIM_INFINITY},
        // The disk fills in the middle of the write: the process may write no
        // further than 4 KiB into any file.
        {"the disk fills", Path("kept.md5"), EFBIG, 4096},
    };
    // A write past the limit fails instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        rlimit old;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit limit = old;
        limit.rlim_cur = c.nFileSizeLimit;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        const int nError = AfxReplaceFile(c.path.c_str(), kContent);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);

        EXPECT_EQ(nError, c.nError);
        EXPECT_EQ(Read(Path("kept.md5")), "kept\n");
        EXPECT_EQ(Names(m_root), (std::vector<std::string>{"folder", "kept.md5"}));
        EXPECT_EQ(Names(Path("folder")), std::vector<std::string>{});
    }
    std::signal(SIGXFSZ, SIG_DFL);
}

TEST_F(FileIo, ReadsWhatTheFileHoldsOrSaysWhy)
{
    Write(Path("big"), std::string(1001, 'b'));
    Write(Path("empty"), "");
    struct Case
    {
        std::string path;
        size_t nMaxBytes;
        int nError;
        std::string data;
    };
    const Case cases[] = {
        {Path("missing"), 1000, ENOENT, ""}, {m_root, 1000, EISDIR, ""},
        {Path("big"), 1000, EFBIG, ""},      {Path("big"), 1001, 0, std::string(1001, 'b')},
        {Path("empty"), 1000, 0, ""},
    };
    for (const Case& c : cases)
    {
        std::string data = "left over";
        EXPECT_EQ(AfxReadWholeFile(c.path.c_str(), c.nMaxBytes, data), c.nError) << c.path;
        EXPECT_EQ(data, c.data) << c.path;
    }
    // A file that says it is empty and is not, as the kernel's own files do.
    std::string status;
    ASSERT_EQ(AfxReadWholeFile("/proc/self/status", 1 << 20, status), 0);
    EXPECT_NE(status.find("Pid:"), std::string::npos);
    // Past the limit while reading, with no length to tell beforehand.
    EXPECT_EQ(AfxReadWholeFile("/proc/self/status", 16, status), EFBIG);
    EXPECT_EQ(status, "");
}
} // namespace

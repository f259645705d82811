#include "framework/file_find.h"
#include "tests/descriptor_limit.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{

std::string ReadAll(FILE* pFile)
{
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pFile)) > 0)
        text.append(buffer, n);
    return text;
}

void WriteAt(int nDirFd, const std::string& name, const std::string& content)
{
    int fd = openat(nDirFd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << name << ": " << strerror(errno);
    ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(fd);
}

void WriteFile(const std::string& path, const std::string& content)
{
    WriteAt(AT_FDCWD, path, content);
}

void MakeSocket(const std::string& path)
{
    int nSocket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(nSocket, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(bind(nSocket, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(nSocket);
}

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

int OpenDescriptorCount()
{
    DIR* pDir = opendir("/proc/self/fd");
    int n = 0;
    while (readdir(pDir) != nullptr)
        ++n;
    closedir(pDir);
    return n;
}

struct Seen
{
    bool bDir;
    unsigned long long nLength;
    bool operator==(const Seen&) const = default;
};

// Every entry of a finished search by name; a name listed twice fails the test.
std::map<std::string, Seen> Collect(CFileFind& find)
{
    std::map<std::string, Seen> seen;
    BOOL bMore = TRUE;
    while (bMore)
    {
        bMore = find.FindNextFile();
        bool bInserted =
            seen.emplace(find.GetFileName(), Seen{find.IsDirectory() != FALSE, find.GetLength()})
                .second;
        EXPECT_TRUE(bInserted) << "listed twice: " << find.GetFileName();
    }
    return seen;
}

class FileFindTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char* pszCwd = getcwd(nullptr, 0);
        m_cwd = pszCwd;
        free(pszCwd);
        std::string pattern = ::testing::TempDir() + "file_find_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // Resolved, because getcwd() reports the resolved form.
        char* pszReal = realpath(pattern.c_str(), nullptr);
        m_dir = pszReal;
        free(pszReal);
    }

    void TearDown() override
    {
        EXPECT_EQ(chdir(m_cwd.c_str()), 0);
        std::system(("rm -rf '" + m_dir + "'").c_str());
    }

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    // One of every kind of entry a folder can hold.
    void MakeKinds()
    {
        WriteFile(Path("file"), "12345");
        ASSERT_EQ(mkdir(Path("dir").c_str(), 0755), 0);
        ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);

        ASSERT_NO_FATAL_FAILURE(MakeSocket(Path("sock")));

        const std::pair<const char*, const char*> links[] = {
            {"file", "lfile"},    {"dir", "ldir"},      {".", "lself"},    {"nowhere", "lbroken"},
            {"lloop2", "lloop1"}, {"lloop1", "lloop2"}, {"fifo", "lfifo"}, {"/dev/null", "ldev"},
        };
        for (const auto& [target, name] : links)
            ASSERT_EQ(symlink(target, Path(name).c_str()), 0) << name;
    }

    std::string m_cwd;
    std::string m_dir;
};

TEST_F(FileFindTest, ListingKeepsFilesAndFoldersOnly)
{
    ASSERT_NO_FATAL_FAILURE(MakeKinds());
    CFileFind find;
    ASSERT_TRUE(find.FindEntries(m_dir.c_str()));
    std::map<std::string, Seen> expected = {
        {".", {true, 0}},     {"..", {true, 0}},     {"dir", {true, 0}},
        {"file", {false, 5}}, {"lfile", {false, 5}}, // under the link's own name, with the target's
                                                     // length
    };
    EXPECT_EQ(Collect(find), expected);
}

TEST_F(FileFindTest, FindFileFollowsTheGivenPathAndFindsOnlyFilesAndFolders)
{
    ASSERT_NO_FATAL_FAILURE(MakeKinds());
    struct Case
    {
        const char* pszName;
        bool bFound;
        bool bDir;
        unsigned long long nLength;
        int nErrno;
    } cases[] = {
        {"file", true, false, 5, 0},          {"dir", true, true, 0, 0},
        {"lfile", true, false, 5, 0},         {"ldir", true, true, 0, 0},
        {"dir/", true, true, 0, 0},           {"file/", false, false, 0, ENOTDIR},
        {"missing", false, false, 0, ENOENT}, {"lbroken", false, false, 0, ENOENT},
        {"lloop1", false, false, 0, ELOOP},   {"fifo", false, false, 0, ENOENT},
        {"lfifo", false, false, 0, ENOENT},   {"sock", false, false, 0, ENOENT},
        {"ldev", false, false, 0, ENOENT},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        CFileFind find;
        errno = 0;
        BOOL bFound = find.FindFile(Path(c.pszName).c_str());
        ASSERT_EQ(bFound != FALSE, c.bFound);
        EXPECT_EQ(IsFolder(Path(c.pszName).c_str()) != FALSE, c.bDir);
        if (!c.bFound)
        {
            EXPECT_EQ(errno, c.nErrno);
            continue;
        }
        EXPECT_FALSE(find.FindNextFile());
        std::string name = c.pszName;
        if (name.back() == '/')
            name.pop_back();
        EXPECT_STREQ(find.GetFileName(), name.c_str());
        EXPECT_EQ(find.GetFilePath(), Path(name));
        EXPECT_EQ(find.IsDirectory() != FALSE, c.bDir);
        EXPECT_EQ(find.GetLength(), c.nLength);
    }
}

TEST_F(FileFindTest, OddNamesPassThroughByteForByte)
{
    // "a" is there so that a "*" or "?" taken as a wildcard would find the wrong file.
    const std::vector<std::string> names = {
        "a",           "*",        "?",         "[ab]",      "back\\slash",
        "say \"hi\"",  " padded ", "new\nline", "tab\tname", "\xff\xfe",
        "caf\xc3\xa9", "%s%n",     "-rf",       ".hidden",   "...",
    };
    for (size_t i = 0; i < names.size(); ++i)
        WriteFile(Path(names[i]), "content " + std::to_string(i));
    auto contentOf = [&](const std::string& name)
    {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                return "content " + std::to_string(i);
        return std::string("not in the table");
    };

    CFileFind find;
    ASSERT_TRUE(find.FindEntries(m_dir.c_str()));
    std::set<std::string> listed;
    BOOL bMore = TRUE;
    while (bMore)
    {
        bMore = find.FindNextFile();
        if (find.IsDots())
            continue;
        std::string name = find.GetFileName();
        listed.insert(name);
        EXPECT_EQ(find.GetFilePath(), Path(name));
        FILE* pFile = find.OpenFile();
        ASSERT_NE(pFile, nullptr) << name << ": " << strerror(errno);
        EXPECT_EQ(ReadAll(pFile), contentOf(name));
        fclose(pFile);
    }
    EXPECT_EQ(listed, std::set<std::string>(names.begin(), names.end()));

    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        CFileFind one;
        ASSERT_TRUE(one.FindFile(Path(name).c_str()));
        EXPECT_FALSE(one.FindNextFile());
        EXPECT_EQ(one.GetFileName(), name);
        FILE* pFile = one.OpenFile();
        ASSERT_NE(pFile, nullptr);
        EXPECT_EQ(ReadAll(pFile), contentOf(name));
        fclose(pFile);
    }
}

TEST_F(FileFindTest, RelativePathsComeBackAbsolute)
{
    ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
    WriteFile(Path("file"), "x");
    WriteFile(Path("sub/inner"), "y");
    struct Case
    {
        std::string cwd;
        std::string path;
        std::string expected;
    } cases[] = {
        {m_dir, "file", Path("file")},
        {m_dir, "sub/inner", Path("sub/inner")},
        {m_dir, "./sub//inner", Path("sub/inner")},
        {m_dir + "/sub", "../file", Path("sub/../file")},
        {"/", m_dir.substr(1) + "/file", Path("file")}, // no "//" from a cwd of "/"
        {m_dir, "/", "/"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.cwd + " " + c.path);
        ASSERT_EQ(chdir(c.cwd.c_str()), 0);
        CFileFind find;
        ASSERT_TRUE(find.FindFile(c.path.c_str()));
        EXPECT_FALSE(find.FindNextFile());
        EXPECT_EQ(find.GetFilePath(), c.expected);
    }

    ASSERT_EQ(chdir(m_dir.c_str()), 0);
    CFileFind find;
    ASSERT_TRUE(find.FindEntries("sub"));
    std::set<std::string> paths;
    BOOL bMore = TRUE;
    while (bMore)
    {
        bMore = find.FindNextFile();
        paths.insert(find.GetFilePath());
    }
    EXPECT_EQ(paths, (std::set<std::string>{Path("sub/."), Path("sub/.."), Path("sub/inner")}));

    ASSERT_TRUE(find.FindEntries("/"));
    bMore = TRUE;
    while (bMore)
    {
        bMore = find.FindNextFile();
        EXPECT_EQ(find.GetFilePath(), "/" + std::string(find.GetFileName()));
    }
}

TEST_F(FileFindTest, FindNextFileSaysWhetherMoreFollow)
{
    ASSERT_EQ(mkdir(Path("one").c_str(), 0755), 0);
    WriteFile(Path("one/only"), "");

    CFileFind find;
    ASSERT_TRUE(find.FindEntries(Path("one").c_str()));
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

    find.Close();
    EXPECT_FALSE(find.FindNextFile());
    ASSERT_TRUE(find.FindFile(Path("one/only").c_str()));
    EXPECT_FALSE(find.FindNextFile());
    EXPECT_STREQ(find.GetFileName(), "only");
}

TEST_F(FileFindTest, OpenFileRefusesWhatIsNoLongerARegularFile)
{
    // Put in a listed file's place before it is opened: read, a FIFO or /dev/null
    // would pass for an empty file, /dev/zero for an endless one.
    const std::pair<const char*, int> kinds[] = {
        {"fifo", ENOENT},
        {"socket", ENOENT},
        {"link to /dev/null", ENOENT},
        {"link to /dev/zero", ENOENT},
        {"link to a fifo", ENOENT},
        {"folder", EISDIR},
    };
    ASSERT_EQ(mkfifo(Path("a fifo").c_str(), 0644), 0);
    int nDescriptors = OpenDescriptorCount();
    for (const auto& [kind, nErrno] : kinds)
    {
        for (bool bListed : {false, true})
        {
            SCOPED_TRACE(std::string(kind) + (bListed ? ", listed" : ", given by path"));
            WriteFile(Path("x"), "x");
            CFileFind find;
            if (bListed)
            {
                ASSERT_TRUE(find.FindEntries(m_dir.c_str()));
                ASSERT_TRUE(MoveTo(find, "x"));
            }
            else
            {
                ASSERT_TRUE(find.FindFile(Path("x").c_str()));
                find.FindNextFile();
            }

            ASSERT_EQ(unlink(Path("x").c_str()), 0);
            std::string k = kind;
            if (k == "fifo")
                ASSERT_EQ(mkfifo(Path("x").c_str(), 0644), 0);
            else if (k == "socket")
                ASSERT_NO_FATAL_FAILURE(MakeSocket(Path("x")));
            else if (k == "folder")
                ASSERT_EQ(mkdir(Path("x").c_str(), 0755), 0);
            else
                ASSERT_EQ(symlink(k == "link to a fifo" ? Path("a fifo").c_str()
                                                        : k.substr(strlen("link to ")).c_str(),
                                  Path("x").c_str()),
                          0);

            errno = 0;
            FILE* pFile = find.OpenFile();
            EXPECT_EQ(pFile, nullptr);
            EXPECT_EQ(errno, nErrno) << strerror(errno);
            if (pFile)
                fclose(pFile);
            ASSERT_EQ(remove(Path("x").c_str()), 0);
        }
    }
    EXPECT_EQ(OpenDescriptorCount(), nDescriptors);
}

TEST_F(FileFindTest, SearchesReachTheirEntriesThroughAnotherSearch)
{
    ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Path("sub/deeper").c_str(), 0755), 0);
    WriteFile(Path("sub/inner"), "xyz");
    ASSERT_EQ(symlink("sub", Path("lsub").c_str()), 0);
    int nDescriptors = OpenDescriptorCount();

    auto moveTo = [](CFileFind& find, const std::string& name)
    {
        BOOL bMore = TRUE;
        while (bMore)
        {
            bMore = find.FindNextFile();
            if (find.GetFileName() == name)
                return true;
        }
        return false;
    };

    CFileFind top;
    ASSERT_TRUE(top.FindEntries(m_dir.c_str()));
    ASSERT_TRUE(moveTo(top, "sub"));
    CFileFind sub;
    ASSERT_TRUE(sub.FindEntries(top));
    ASSERT_TRUE(moveTo(sub, "inner"));
    EXPECT_EQ(sub.GetFilePath(), Path("sub/inner"));

    CFileFind one;
    ASSERT_TRUE(one.FindFile(sub));
    EXPECT_FALSE(one.FindNextFile());
    EXPECT_EQ(one.GetFilePath(), Path("sub/inner"));
    EXPECT_EQ(one.GetLength(), 3u);
    FILE* pFile = one.OpenFile();
    ASSERT_NE(pFile, nullptr);
    EXPECT_EQ(ReadAll(pFile), "xyz");
    fclose(pFile);

    CFileFind notFolder;
    EXPECT_FALSE(notFolder.FindEntries(sub));
    EXPECT_EQ(errno, ENOTDIR);

    // A search may descend into its own current entry.
    ASSERT_TRUE(top.FindEntries(top));
    std::map<std::string, Seen> expected = {
        {".", {true, 0}}, {"..", {true, 0}}, {"deeper", {true, 0}}, {"inner", {false, 3}}};
    EXPECT_EQ(Collect(top), expected);

    // A link to a folder given as a path is followed, down into the folder too.
    CFileFind link;
    ASSERT_TRUE(link.FindFile(Path("lsub").c_str()));
    link.FindNextFile();
    ASSERT_TRUE(sub.FindEntries(link));
    EXPECT_EQ(Collect(sub), expected);

    // A listed folder swapped for a link afterwards is not entered.
    ASSERT_TRUE(top.FindEntries(Path("sub").c_str()));
    ASSERT_TRUE(moveTo(top, "deeper"));
    ASSERT_EQ(rmdir(Path("sub/deeper").c_str()), 0);
    ASSERT_EQ(symlink(".", Path("sub/deeper").c_str()), 0);
    EXPECT_FALSE(sub.FindEntries(top));
    EXPECT_TRUE(errno == ELOOP || errno == ENOTDIR) << strerror(errno);

    // Entries gone since they were listed.
    ASSERT_TRUE(top.FindEntries(Path("sub").c_str()));
    ASSERT_TRUE(moveTo(top, "inner"));
    ASSERT_EQ(unlink(Path("sub/inner").c_str()), 0);
    EXPECT_EQ(top.OpenFile(), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(one.FindFile(top));
    EXPECT_EQ(errno, ENOENT);

    top.Close();
    sub.Close();
    one.Close();
    link.Close();
    EXPECT_EQ(OpenDescriptorCount(), nDescriptors);
}

TEST_F(FileFindTest, WalksFarDeeperThanThePathLimit)
{
    constexpr int kDepth = 10000;

    // Built relative to descriptors: no path to a deep folder fits in PATH_MAX.
    int fd = open(m_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < kDepth; ++i)
    {
        ASSERT_EQ(mkdirat(fd, "d", 0755), 0) << i;
        int nNext = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        ASSERT_GE(nNext, 0) << i;
        fd = nNext;
    }
    WriteAt(fd, "leaf", "at the bottom");
    close(fd);
    int nDescriptors = OpenDescriptorCount();

    std::vector<std::unique_ptr<CFileFind>> levels;
    levels.push_back(std::make_unique<CFileFind>());
    ASSERT_TRUE(levels.back()->FindEntries(m_dir.c_str()));
    for (int i = 0; i < kDepth; ++i)
    {
        CFileFind& level = *levels.back();
        bool bFound = false;
        BOOL bMore = TRUE;
        while (bMore && !bFound)
        {
            bMore = level.FindNextFile();
            bFound = level.IsDirectory() && !level.IsDots();
        }
        ASSERT_TRUE(bFound) << "level " << i;
        levels.push_back(std::make_unique<CFileFind>());
        ASSERT_TRUE(levels.back()->FindEntries(level)) << "level " << i << ": " << strerror(errno);
    }

    std::string expectedPath = m_dir;
    for (int i = 0; i < kDepth; ++i)
        expectedPath += "/d";
    expectedPath += "/leaf";
    ASSERT_GT(expectedPath.size(), static_cast<size_t>(PATH_MAX));

    CFileFind& bottom = *levels.back();
    std::set<std::string> names;
    BOOL bMore = TRUE;
    while (bMore)
    {
        bMore = bottom.FindNextFile();
        names.insert(bottom.GetFileName());
        if (bottom.IsDots())
            continue;
        EXPECT_EQ(bottom.GetFilePath(), expectedPath);
        EXPECT_EQ(bottom.GetLength(), 13u);
        FILE* pFile = bottom.OpenFile();
        ASSERT_NE(pFile, nullptr) << strerror(errno);
        EXPECT_EQ(ReadAll(pFile), "at the bottom");
        fclose(pFile);
    }
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "leaf"}));

    levels.clear();
    EXPECT_EQ(OpenDescriptorCount(), nDescriptors);

    // Taken down the way it was built; rm -rf takes seconds at this depth.
    std::vector<int> fds{open(m_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    for (int i = 0; i < kDepth && fds.back() >= 0; ++i)
        fds.push_back(openat(fds.back(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_GE(fds.back(), 0);
    EXPECT_EQ(unlinkat(fds.back(), "leaf", 0), 0);
    close(fds.back());
    fds.pop_back();
    for (; !fds.empty(); fds.pop_back())
    {
        EXPECT_EQ(unlinkat(fds.back(), "d", AT_REMOVEDIR), 0);
        close(fds.back());
    }
}

// A chain of folders "d", kDeepLevels deep, with a file "f" at every level
// that holds the level's number.
constexpr int kDeepLevels = 200;

void MakeChain(const std::string& root)
{
    std::string path = root;
    for (int i = 0; i <= kDeepLevels; ++i)
    {
        if (i > 0)
        {
            path += "/d";
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << i;
        }
        WriteFile(path + "/f", "level " + std::to_string(i));
    }
}

// Per level of the chain, a search for its file "f", made from the listing of its
// folder, which was made from the listing above it; empty on failure.
std::vector<std::unique_ptr<CFileFind>> Descend(const std::string& root, std::string& log)
{
    std::vector<std::unique_ptr<CFileFind>> files;
    auto listing = std::make_unique<CFileFind>();
    if (!listing->FindEntries(root.c_str()))
    {
        log += "level 0: " + std::string(strerror(errno)) + "\n";
        return {};
    }
    for (int i = 0; listing; ++i)
    {
        std::unique_ptr<CFileFind> below;
        files.push_back(std::make_unique<CFileFind>());
        BOOL bMore = TRUE;
        while (bMore)
        {
            bMore = listing->FindNextFile();
            std::string name = listing->GetFileName();
            bool bDone = true;
            if (name == "f")
                bDone = files.back()->FindFile(*listing);
            else if (name == "d")
                bDone = (below = std::make_unique<CFileFind>())->FindEntries(*listing);
            if (!bDone)
            {
                log += "level " + std::to_string(i) + " " + name + ": " + strerror(errno) + "\n";
                return {};
            }
        }
        listing = std::move(below);
    }
    return files;
}

// The content of the file that a one-entry search names, or the error.
std::string ReadF(CFileFind& file)
{
    file.FindNextFile();
    FILE* pFile = file.OpenFile();
    if (pFile == nullptr)
        return strerror(errno);
    std::string text = ReadAll(pFile);
    fclose(pFile);
    return text;
}

TEST_F(FileFindTest, LevelsPastTheDescriptorLimitAreReopenedWhenNeeded)
{
    ASSERT_NO_FATAL_FAILURE(MakeChain(m_dir));
    constexpr rlim_t kLimit = 64;

    // Bottom up: every level but the deepest few has let its descriptor go by then.
    std::string log =
        RunWithDescriptors(kLimit, -1,
                           [&]
                           {
                               std::string result;
                               auto levels = Descend(m_dir, result);
                               if (levels.size() != kDeepLevels + 1)
                                   return result + "levels: " + std::to_string(levels.size());
                               int nOpen = OpenDescriptorCount();
                               if (nOpen > static_cast<int>(kLimit / 2))
                                   result += "descriptors in use: " + std::to_string(nOpen) + "\n";
                               for (int i = kDeepLevels; i >= 0; --i)
                               {
                                   std::string text = ReadF(*levels[i]);
                                   if (text != "level " + std::to_string(i))
                                       result += "level " + std::to_string(i) + ": " + text + "\n";
                                   levels.pop_back();
                               }
                               return result;
                           });
    EXPECT_EQ(log, "");

    // A level whose folder was replaced since it was listed is not reopened in the
    // impostor; the levels above it are.
    log = RunWithDescriptors(kLimit, -1,
                             [&]
                             {
                                 std::string result;
                                 auto levels = Descend(m_dir, result);
                                 if (levels.size() != kDeepLevels + 1)
                                     return result;
                                 std::string ninth = m_dir;
                                 for (int i = 0; i < 9; ++i)
                                     ninth += "/d";
                                 if (rename((ninth + "/d").c_str(), (ninth + "/moved").c_str()) !=
                                         0 ||
                                     mkdir((ninth + "/d").c_str(), 0755) != 0)
                                     return std::string("cannot replace the folder");
                                 WriteFile(ninth + "/d/f", "impostor");
                                 result += "10: " + ReadF(*levels[10]) + "\n";
                                 result += "9: " + ReadF(*levels[9]) + "\n";
                                 return result;
                             });
    EXPECT_EQ(log, "10: " + std::string(strerror(ENOENT)) + "\n9: level 9\n");
}
} // namespace

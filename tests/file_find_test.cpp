/*
 * Runs file searches against real folders, links, FIFOs and sockets, and supplies the bodies of
 * the fixture methods that build them. SetUp makes a fresh temporary folder whose resolved path
 * m_dir is the base for the helpers, and TearDown returns to the working directory saved in m_cwd
 * before deleting it. A fatal assertion only returns from the function it stands in, so tests wrap
 * helper calls in ASSERT_NO_FATAL_FAILURE to stop as well. Tests about descriptors compare the
 * open count before and after, with the searches destroyed in between, or run under a lowered
 * limit and hand their findings back as text.
 */
#include "tests/descriptor_limit.h"
#include "tests/file_find_contract.h"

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

// A const at namespace scope is private to its file by default; extern lets other files link to
// these two.
extern const char kPathSeparator = '/';
extern const size_t kPathLimit = PATH_MAX;

namespace
{

// Creates or empties the file. A relative name is resolved from nDirFd, so this works in a folder
// whose full path would be too long to open.
void WriteAt(int nDirFd, const std::string& name, const std::string& content)
{
    int fd = openat(nDirFd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << name << ": " << strerror(errno);
    // A short write fails here too, since the count must match the whole content.
    ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(fd);
}

void WritePath(const std::string& path, const std::string& content)
{
    // With AT_FDCWD openat() acts like open(): a relative path starts at the working directory and
    // an absolute one ignores it.
    WriteAt(AT_FDCWD, path, content);
}

// Leaves a socket entry on disk: bind() creates it, and it stays after the descriptor is closed
// until it is unlinked.
void MakeSocket(const std::string& path)
{
    int nSocket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(nSocket, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Strictly less, because strcpy() also writes the terminating NUL into this fixed array. A
    // long temporary folder name therefore fails the test instead of overrunning the array.
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(bind(nSocket, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(nSocket);
}

// One of every kind of entry a folder can hold.
void MakeKinds(const FileFindTest& test)
{
    // Five bytes, the length that the tests expect for "file" and for "lfile", which points to it.
    WritePath(test.Path("file"), "12345");
    ASSERT_EQ(mkdir(test.Path("dir").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(test.Path("fifo").c_str(), 0644), 0);

    ASSERT_NO_FATAL_FAILURE(MakeSocket(test.Path("sock")));

    // Target first, then the link's name. symlink() does not check targets, so a dangling link and
    // two links that point at each other can be made in any order; relative targets are resolved
    // from the folder that holds the link.
    const std::pair<const char*, const char*> links[] = {
        {"file", "lfile"},    {"dir", "ldir"},      {".", "lself"},    {"nowhere", "lbroken"},
        {"lloop2", "lloop1"}, {"lloop1", "lloop2"}, {"fifo", "lfifo"}, {"/dev/null", "ldev"},
    };
    for (const auto& [target, name] : links)
        ASSERT_EQ(symlink(target, test.Path(name).c_str()), 0) << name;
}

} // namespace

void FileFindTest::SetUp()
{
    // Given no buffer, getcwd() allocates one of the size it needs, which the caller must free.
    char* pszCwd = getcwd(nullptr, 0);
    m_cwd = pszCwd;
    free(pszCwd);
    std::string pattern = ::testing::TempDir() + "file_find_test.XXXXXX";
    // mkdtemp() replaces the X's in place, so it needs the string's own writable buffer, and
    // pattern holds the real name afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // Resolved, because getcwd() reports the resolved form.
    char* pszReal = realpath(pattern.c_str(), nullptr);
    m_dir = pszReal;
    free(pszReal);
}

void FileFindTest::TearDown()
{
    // Comes before the removal because a test may have moved into m_dir, and the working directory
    // is shared by the whole process. EXPECT rather than ASSERT, so that the folder is still
    // removed if this fails.
    EXPECT_EQ(chdir(m_cwd.c_str()), 0);
    std::system(("rm -rf '" + m_dir + "'").c_str());
}

// Joins without tidying: Path("sub/../file") keeps its "..", which the test of relative paths
// relies on.
std::string FileFindTest::Path(const std::string& relative) const
{
    return m_dir + "/" + relative;
}

void FileFindTest::MakeFolder(const std::string& relative) const
{
    ASSERT_EQ(mkdir(Path(relative).c_str(), 0755), 0) << relative << ": " << strerror(errno);
}

void FileFindTest::WriteFile(const std::string& relative, const std::string& content) const
{
    WritePath(Path(relative), content);
}

// The target is stored exactly as given, not placed under m_dir. The arguments are in the opposite
// order to those of symlink().
void FileFindTest::MakeLink(const std::string& relative, const std::string& target) const
{
    ASSERT_EQ(symlink(target.c_str(), Path(relative).c_str()), 0)
        << relative << ": " << strerror(errno);
}

// Gives a file a length without writing data: ftruncate() extends it with a hole that reads as
// zeros, so a huge file takes almost no disk space.
void FileFindTest::WriteSparse(const std::string& relative, unsigned long long nLength) const
{
    int fd = open(Path(relative).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << relative << ": " << strerror(errno);
    EXPECT_EQ(ftruncate(fd, static_cast<off_t>(nLength)), 0) << strerror(errno);
    close(fd);
}

void FileFindTest::RemoveFile(const std::string& relative) const
{
    // Removes a link itself, never its target, and fails on a folder.
    ASSERT_EQ(unlink(Path(relative).c_str()), 0) << relative << ": " << strerror(errno);
}

void FileFindTest::SetCurrentFolder(const std::string& path) const
{
    // Takes the path as it is, not relative to m_dir. The change lasts until TearDown.
    ASSERT_EQ(chdir(path.c_str()), 0) << path << ": " << strerror(errno);
}

int FileFindTest::OpenHandles()
{
    return OpenDescriptorCount();
}

// Linux bars only "/" and NUL from a name, so these are all legal, including bytes that are not
// UTF-8 and "...", which unlike "." and ".." is an ordinary name. The list is built on the first
// call and the reference stays valid.
const std::vector<std::string>& FileFindTest::OddNames()
{
    // Nothing in a name is a pattern here.
    static const std::vector<std::string> names = {
        "a",           "*",        "?",         "[ab]",      "back\\slash",
        "say \"hi\"",  " padded ", "new\nline", "tab\tname", "\xff\xfe",
        "caf\xc3\xa9", "%s%n",     "-rf",       ".hidden",   "...",
    };
    return names;
}

// Far deeper than PATH_MAX allows a path to reach.
const int FileFindTest::kDeepChain = 10000;

// Makes kDeepChain folders named "d", each inside the one before, and puts "leaf" in the deepest.
void FileFindTest::MakeChain() const
{
    // Built relative to descriptors: no path to a deep folder fits in PATH_MAX.
    int fd = open(m_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < kDeepChain; ++i)
    {
        ASSERT_EQ(mkdirat(fd, "d", 0755), 0) << i;
        // The child must be opened before its parent is closed, as the parent's descriptor is the
        // only way to it. At most two levels are open at a time.
        int nNext = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        ASSERT_GE(nNext, 0) << i;
        fd = nNext;
    }
    WriteAt(fd, "leaf", kLeaf);
    close(fd);
}

// Undoes MakeChain. It holds a descriptor for each level at once, 10001 with m_dir, so the
// descriptor limit must allow that many.
void FileFindTest::RemoveChain() const
{
    // Taken down the way it was built; rm -rf takes seconds at this depth.
    std::vector<int> fds{open(m_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    // fds[i] is the folder at depth i. A failed open pushes -1, which ends the loop and is caught
    // by the assertion after it.
    for (int i = 0; i < kDeepChain && fds.back() >= 0; ++i)
        fds.push_back(openat(fds.back(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_GE(fds.back(), 0);
    EXPECT_EQ(unlinkat(fds.back(), "leaf", 0), 0);
    close(fds.back());
    fds.pop_back();
    // The deepest folder is already popped, so the last entry is its parent. Going upwards, each
    // "d" is empty by the time it is removed, as rmdir demands.
    for (; !fds.empty(); fds.pop_back())
    {
        EXPECT_EQ(unlinkat(fds.back(), "d", AT_REMOVEDIR), 0);
        close(fds.back());
    }
}

namespace
{

TEST_F(FileFindTest, ListingKeepsFilesAndFoldersOnly)
{
    ASSERT_NO_FATAL_FAILURE(MakeKinds(*this));
    CFileFind find;
    ASSERT_TRUE(find.FindEntries(m_dir.c_str()));
    // Each value is the folder flag and the length, 0 for folders. Links to folders are left out
    // along with broken links, FIFOs, sockets, devices and links to them.
    std::map<std::string, Seen> expected = {
        {".", {true, 0}},     {"..", {true, 0}},     {"dir", {true, 0}},
        {"file", {false, 5}}, {"lfile", {false, 5}}, // under the link's own name, with the target's
                                                     // length
    };
    EXPECT_EQ(Collect(find, m_dir), expected);
}

// Unlike a listing, a search for one path accepts a link to a folder. An existing entry of another
// kind is reported as ENOENT, as if it were absent, while a link loop keeps its own ELOOP.
TEST_F(FileFindTest, FindFileFollowsTheGivenLinkAndFindsOnlyFilesAndFolders)
{
    ASSERT_NO_FATAL_FAILURE(MakeKinds(*this));
    // clang-format off
    const PathCase cases[] = {
        {Path("lfile"),   0,      false, 5, "lfile", Path("lfile")},
        {Path("ldir"),    0,      true,  0, "ldir",  Path("ldir")},
        {Path("lbroken"), ENOENT, false, 0, "",      ""},
        {Path("lloop1"),  ELOOP,  false, 0, "",      ""},
        {Path("fifo"),    ENOENT, false, 0, "",      ""},
        {Path("lfifo"),   ENOENT, false, 0, "",      ""},
        {Path("sock"),    ENOENT, false, 0, "",      ""},
        {Path("ldev"),    ENOENT, false, 0, "",      ""},
    };
    // clang-format on
    for (const PathCase& c : cases)
        ExpectFound(c);
}

TEST_F(FileFindTest, RelativePathsComeBackAbsoluteAsSpelled)
{
    ASSERT_NO_FATAL_FAILURE(MakeFolder("sub"));
    ASSERT_NO_FATAL_FAILURE(WriteFile("file", "x"));
    ASSERT_NO_FATAL_FAILURE(WriteFile("sub/inner", "y"));
    // "./" and doubled slashes disappear, but ".." stays: from m_dir/sub, "../file" comes back as
    // m_dir/sub/../file. Dropping "sub/.." could name another file if sub were a link.
    struct Case
    {
        std::string cwd;
        std::string path;
        std::string expected;
    } cases[] = {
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
        // FALSE is not a failure here: it says that no entry follows the one just loaded, whose
        // path can now be read.
        EXPECT_FALSE(find.FindNextFile());
        EXPECT_EQ(find.GetFilePath(), c.expected);
    }

    CFileFind find;
    ASSERT_TRUE(find.FindEntries("/"));
    // FindNextFile loads an entry and tells whether another follows, so the body must also run for
    // the entry that returns FALSE.
    BOOL bMore = TRUE;
    while (bMore)
    {
        bMore = find.FindNextFile();
        EXPECT_EQ(find.GetFilePath(), "/" + std::string(find.GetFileName()));
    }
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
    // Counted after the setup, so that only what the rounds below leave open can change it.
    int nDescriptors = OpenDescriptorCount();
    for (const auto& [kind, nErrno] : kinds)
    {
        for (bool bListed : {false, true})
        {
            SCOPED_TRACE(std::string(kind) + (bListed ? ", listed" : ", given by path"));
            WritePath(Path("x"), "x");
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

            // The name must be free first: mkfifo(), bind(), mkdir() and symlink() all fail on one
            // that exists.
            ASSERT_EQ(unlink(Path("x").c_str()), 0);
            std::string k = kind;
            // The last branch covers the links: "link to /dev/null" without its first eight
            // characters gives the target "/dev/null".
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

            // Cleared so that an old value cannot pass for the expected one. A plain blocking open
            // of a FIFO without a writer would hang the test on the next line.
            errno = 0;
            FILE* pFile = find.OpenFile();
            EXPECT_EQ(pFile, nullptr);
            EXPECT_EQ(errno, nErrno) << strerror(errno);
            if (pFile)
                fclose(pFile);
            // remove() takes away an empty folder as well as a file, so one call clears up after
            // each kind.
            ASSERT_EQ(remove(Path("x").c_str()), 0);
        }
    }
    EXPECT_EQ(OpenDescriptorCount(), nDescriptors);
}

TEST_F(FileFindTest, SearchesFollowOnlyTheLinksTheyAreGiven)
{
    ASSERT_NO_FATAL_FAILURE(MakeFolder("sub"));
    ASSERT_NO_FATAL_FAILURE(MakeFolder("sub/deeper"));
    ASSERT_NO_FATAL_FAILURE(WriteFile("sub/inner", "xyz"));
    ASSERT_EQ(symlink("sub", Path("lsub").c_str()), 0);
    // The block below destroys its searches before the second count, so a descriptor they failed
    // to release would show.
    int nDescriptors = OpenDescriptorCount();
    {
        // A link to a folder given as a path is followed, down into the folder too.
        CFileFind link;
        ASSERT_TRUE(link.FindFile(Path("lsub").c_str()));
        link.FindNextFile();
        CFileFind sub;
        ASSERT_TRUE(sub.FindEntries(link));
        std::map<std::string, Seen> expected = {
            {".", {true, 0}}, {"..", {true, 0}}, {"deeper", {true, 0}}, {"inner", {false, 3}}};
        EXPECT_EQ(Collect(sub, Path("lsub")), expected);

        // A listed folder swapped for a link afterwards is not entered.
        CFileFind top;
        ASSERT_TRUE(top.FindEntries(Path("sub").c_str()));
        ASSERT_TRUE(MoveTo(top, "deeper"));
        ASSERT_EQ(rmdir(Path("sub/deeper").c_str()), 0);
        // The link leads to "sub" itself, a folder that can be entered, so a failure below comes
        // from refusing the link and not from a bad target.
        ASSERT_EQ(symlink(".", Path("sub/deeper").c_str()), 0);
        EXPECT_FALSE(sub.FindEntries(top));
        // Refusing a link with O_NOFOLLOW gives ELOOP, but Linux gives ENOTDIR when O_DIRECTORY is
        // asked for too.
        EXPECT_TRUE(errno == ELOOP || errno == ENOTDIR) << strerror(errno);
    }
    EXPECT_EQ(OpenDescriptorCount(), nDescriptors);
}

// A chain of folders "d", kDeepLevels deep, with a file "f" at every level
// that holds the level's number.
constexpr int kDeepLevels = 200;

// Level 0 is root itself, which must exist, so 200 folders but 201 files are made. Whole paths
// work here: the chain adds only 400 characters.
void MakeNumberedChain(const std::string& root)
{
    std::string path = root;
    for (int i = 0; i <= kDeepLevels; ++i)
    {
        if (i > 0)
        {
            path += "/d";
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << i;
        }
        WritePath(path + "/f", "level " + std::to_string(i));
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
            // The searches below start from the listing's current entry, so they must be made
            // before it moves on. "." and ".." match neither name and leave bDone true.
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
        // Destroys this level's listing while the searches made from it live on. In the deepest
        // folder there is no "d", so below is null and the loop ends.
        listing = std::move(below);
    }
    return files;
}

// The content of the file that a one-entry search names, or the error.
std::string ReadF(CFileFind& file)
{
    // Loads the only entry, which OpenFile needs; the result says nothing about success.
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
    ASSERT_NO_FATAL_FAILURE(MakeNumberedChain(m_dir));
    // Far fewer than the 201 levels, so they cannot each keep a descriptor.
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
                               // More than 32 in use would mean that the searches take up over
                               // half of the limit.
                               if (nOpen > static_cast<int>(kLimit / 2))
                                   result += "descriptors in use: " + std::to_string(nOpen) + "\n";
                               for (int i = kDeepLevels; i >= 0; --i)
                               {
                                   std::string text = ReadF(*levels[i]);
                                   if (text != "level " + std::to_string(i))
                                       result += "level " + std::to_string(i) + ": " + text + "\n";
                                   // Drops the level just read, so levels[i] is the last element
                                   // in each round.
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
                                 // Nine times "/d" below m_dir is the folder of level 9; the "d"
                                 // inside it is level 10.
                                 std::string ninth = m_dir;
                                 for (int i = 0; i < 9; ++i)
                                     ninth += "/d";
                                 if (rename((ninth + "/d").c_str(), (ninth + "/moved").c_str()) !=
                                         0 ||
                                     mkdir((ninth + "/d").c_str(), 0755) != 0)
                                     return std::string("cannot replace the folder");
                                 WritePath(ninth + "/d/f", "impostor");
                                 // Level 10's real folder still exists as "moved", but its old
                                 // name now leads to the new one. Reading "impostor" here would
                                 // mean that the name alone was trusted.
                                 result += "10: " + ReadF(*levels[10]) + "\n";
                                 result += "9: " + ReadF(*levels[9]) + "\n";
                                 return result;
                             });
    EXPECT_EQ(log, "10: " + std::string(strerror(ENOENT)) + "\n9: level 9\n");
}
} // namespace

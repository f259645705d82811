/*
 * Exercises the file search against real folders, from single lookups to walks deeper than the
 * platform's path limit. A search is first pointed at a path or at another search's current entry,
 * and then FindNextFile must be called once before the name, length or kind can be read. That call
 * returns whether more entries follow, not whether it found one, so the loops here handle the
 * entry first and test the result afterwards. The helpers turn a search into plain maps and sets
 * for comparison, and the fixture supplies the folders, links and handle counts.
 */
#include "tests/file_find_contract.h"

#include <cerrno>
#include <cstring>
#include <memory>

// Reads from the current position to the end and leaves the stream open; closing it is up to the
// caller.
std::string ReadAll(FILE* pFile)
{
    std::string text;
    char buffer[4096];
    size_t n;
    // Appends by count, so NUL bytes in the content survive. A short read is kept, and only a read
    // of nothing ends the loop.
    while ((n = fread(buffer, 1, sizeof buffer, pFile)) > 0)
        text.append(buffer, n);
    return text;
}

// The search must already be open on folder with no step taken, because the loop takes its first
// step before reading anything.
std::map<std::string, Seen> Collect(CFileFind& find, const std::string& folder)
{
    std::map<std::string, Seen> seen;
    BOOL bMore = TRUE;
    // FALSE arrives together with the last entry, so that entry is still recorded before the loop
    // ends. A plain while (FindNextFile()) would lose it.
    while (bMore)
    {
        bMore = find.FindNextFile();
        std::string name = find.GetFileName();
        EXPECT_EQ(find.GetFilePath(), folder + kPathSeparator + name);
        EXPECT_EQ(find.IsDots() != FALSE, name == "." || name == "..") << name;
        // emplace leaves an existing key alone and reports it in second, which is how a name
        // listed twice is noticed.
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

// Looks only forward from the search's present position. The name is compared before bMore is
// tested again, so a match on the last entry counts too.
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

// Walks depth first with a stack of open searches instead of recursion. levels and more grow and
// shrink together: more[i] says whether levels[i] still has entries to step to.
Files Walk(const std::string& folder)
{
    Files files;
    std::vector<std::unique_ptr<CFileFind>> levels;
    levels.push_back(std::make_unique<CFileFind>());
    EXPECT_TRUE(levels.back()->FindEntries(folder.c_str())) << folder;
    std::vector<BOOL> more{TRUE};
    while (!levels.empty())
    {
        // Refers to the search itself, not to its slot in the vector, so it stays valid when
        // push_back below moves the unique_ptrs.
        CFileFind& level = *levels.back();
        if (!more.back())
        {
            levels.pop_back();
            more.pop_back();
            continue;
        }
        // Stored before any descent, so that when the subfolder is popped this level resumes where
        // it stopped, or is popped as well if the folder was its last entry.
        more.back() = level.FindNextFile();
        // Without this the walk would enter "." and never end.
        if (level.IsDots())
            continue;
        if (level.IsDirectory())
        {
            auto pSub = std::make_unique<CFileFind>();
            // Opened through the parent's current entry rather than by path, which is what lets a
            // walk go below the path limit.
            EXPECT_TRUE(pSub->FindEntries(level)) << level.GetFilePath();
            levels.push_back(std::move(pSub));
            more.push_back(TRUE);
            continue;
        }
        FILE* pFile = level.OpenFile();
        EXPECT_NE(pFile, nullptr) << level.GetFilePath() << ": errno " << errno;
        // The function returns a value, so a fatal assertion cannot be used here; the failure is
        // recorded and the walk goes on with the next entry.
        if (pFile == nullptr)
            continue;
        const std::string content = ReadAll(pFile);
        fclose(pFile);
        // The length comes from the entry looked up again, as the hashing does.
        CFileFind again;
        EXPECT_TRUE(again.FindFile(level)) << level.GetFilePath();
        // The result is not needed, but the step is: it makes the single entry current, and
        // GetLength reads the current entry.
        again.FindNextFile();
        EXPECT_EQ(again.GetLength(), content.size()) << level.GetFilePath();
        files.emplace(level.GetFilePath(), content);
    }
    return files;
}

void ExpectFound(const PathCase& c)
{
    SCOPED_TRACE(c.path);
    CFileFind find;
    // Cleared because a successful FindFile is expected to leave it at 0; a value from an earlier
    // call would fail the found cases.
    errno = 0;
    BOOL bFound = find.FindFile(c.path.c_str());
    ASSERT_EQ(bFound != FALSE, c.nErrno == 0);
    EXPECT_EQ(errno, c.nErrno);
    // Comes after the errno check, since these further calls may set errno themselves.
    EXPECT_EQ(IsFolder(c.path.c_str()) != FALSE, c.bDir);
    CFileFind listing;
    EXPECT_EQ(listing.FindEntries(c.path.c_str()) != FALSE, c.bDir);
    if (!bFound)
        return;
    // A single-entry search says at once that nothing follows, and yet this step makes the entry
    // current for the checks below.
    EXPECT_FALSE(find.FindNextFile());
    EXPECT_EQ(find.GetFileName(), c.name);
    EXPECT_EQ(find.GetFilePath(), c.full);
    EXPECT_EQ(find.IsDirectory() != FALSE, c.bDir);
    EXPECT_FALSE(find.IsDots());
    EXPECT_EQ(find.GetLength(), c.nLength);
}

// Parents are made before their contents. Each call is wrapped because a fatal failure inside a
// helper returns only from that helper, and the tests would run on with half a tree.
void FileFindTest::MakeTree() const
{
    ASSERT_NO_FATAL_FAILURE(WriteFile("five", "12345"));
    ASSERT_NO_FATAL_FAILURE(MakeFolder("sub"));
    ASSERT_NO_FATAL_FAILURE(WriteFile("sub/inner", "xyz"));
    ASSERT_NO_FATAL_FAILURE(MakeFolder("sub/deeper"));
    ASSERT_NO_FATAL_FAILURE(WriteFile("sub/deeper/leaf", kLeaf));
}

namespace
{

// Above 4 GiB, so a length read from the low half alone is caught.
constexpr unsigned long long kBigLength = (5ull << 30) + 3;

TEST_F(FileFindTest, ListingFlagsFoldersAndGivesWholeLengths)
{
    ASSERT_NO_FATAL_FAILURE(MakeTree());
    ASSERT_NO_FATAL_FAILURE(WriteFile("empty", ""));
    ASSERT_NO_FATAL_FAILURE(WriteSparse("big", kBigLength));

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
    // Collect checks the paths on the way; the map compares kinds and lengths whatever order the
    // entries come in. Folders, the dot entries included, must report length 0.
    EXPECT_EQ(Collect(find, m_dir), expected);

    CFileFind one;
    ASSERT_TRUE(one.FindFile(Path("big").c_str()));
    EXPECT_FALSE(one.FindNextFile());
    // The low 32 bits of kBigLength are (1 << 30) + 3 = 1073741827, so a truncated length cannot
    // pass.
    EXPECT_EQ(one.GetLength(), kBigLength);

    // A search made from another looks its entry up again rather than copying it.
    ASSERT_TRUE(find.FindEntries(m_dir.c_str()));
    ASSERT_TRUE(MoveTo(find, "five"));
    // find listed the file at 5 bytes; it now has 8. A copied entry would still say 5.
    ASSERT_NO_FATAL_FAILURE(WriteFile("five", "12345678"));
    ASSERT_TRUE(one.FindFile(find));
    EXPECT_FALSE(one.FindNextFile());
    EXPECT_EQ(one.GetLength(), 8u);
    EXPECT_EQ(one.GetFilePath(), Path("five"));
}

TEST_F(FileFindTest, FindFileFindsTheOneEntryAPathNames)
{
    // The cases cover absolute and relative paths. A trailing separator is accepted on a folder
    // and left out of its name and full path, but on a file it gives ENOTDIR.
    ASSERT_NO_FATAL_FAILURE(MakeTree());
    ASSERT_NO_FATAL_FAILURE(SetCurrentFolder(m_dir));
    // clang-format off
    const PathCase cases[] = {
        {Path("five"),              0,       false, 5, "five",   Path("five")},
        {"five",                    0,       false, 5, "five",   Path("five")},
        {"sub/inner",               0,       false, 3, "inner",  Path("sub/inner")},
        {"sub",                     0,       true,  0, "sub",    Path("sub")},
        {"sub/",                    0,       true,  0, "sub",    Path("sub")},
        {Path("sub/deeper/"),       0,       true,  0, "deeper", Path("sub/deeper")},
        {"five/",                   ENOTDIR, false, 0, "",       ""},
        {"missing",                 ENOENT,  false, 0, "",       ""},
        {"missing/five",            ENOENT,  false, 0, "",       ""},
    };
    // clang-format on
    for (const PathCase& c : cases)
        ExpectFound(c);

    // A folder named relative to the working folder is listed under its absolute path.
    ASSERT_NO_FATAL_FAILURE(SetCurrentFolder(Path("sub")));
    CFileFind find;
    ASSERT_TRUE(find.FindEntries("deeper"));
    // Collect compares each path with the absolute folder, so a result starting with "deeper"
    // would fail.
    EXPECT_EQ(Names(Collect(find, Path("sub/deeper"))), (std::set<std::string>{".", "..", "leaf"}));
}

TEST_F(FileFindTest, FindNextFileSaysWhetherMoreFollow)
{
    ASSERT_NO_FATAL_FAILURE(MakeFolder("one"));
    ASSERT_NO_FATAL_FAILURE(WriteFile("one/only", ""));

    CFileFind find;
    // A search that was never opened answers FALSE instead of failing.
    EXPECT_FALSE(find.FindNextFile());
    ASSERT_TRUE(find.FindEntries(Path("one").c_str()));
    EXPECT_STREQ(find.GetFileName(), ""); // nothing is current before the first step
    std::vector<BOOL> results;
    std::set<std::string> names;
    // The folder holds three entries, ".", ".." and "only", so the steps give TRUE, TRUE, FALSE.
    // Names go into a set because the order is not promised.
    for (int i = 0; i < 3; ++i)
    {
        results.push_back(find.FindNextFile());
        names.insert(find.GetFileName());
    }
    EXPECT_EQ(results, (std::vector<BOOL>{TRUE, TRUE, FALSE}));
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "only"}));
    // The last entry stays current.
    std::string last = find.GetFileName();
    // Stepping past the end changes nothing: the answer is FALSE again and the name and path stay
    // readable.
    EXPECT_FALSE(find.FindNextFile());
    EXPECT_EQ(find.GetFileName(), last);
    EXPECT_EQ(find.GetFilePath(), Path("one/" + last));

    // Closing ends the listing but not the object, which can be opened on a new path.
    find.Close();
    EXPECT_FALSE(find.FindNextFile());
    ASSERT_TRUE(find.FindFile(Path("one/only").c_str()));
    EXPECT_FALSE(find.FindNextFile());
    EXPECT_STREQ(find.GetFileName(), "only");
    FILE* pFile = find.OpenFile();
    ASSERT_NE(pFile, nullptr);
    EXPECT_EQ(ReadAll(pFile), "");
    fclose(pFile);
}

TEST_F(FileFindTest, SearchesReachTheirEntriesThroughAnotherSearch)
{
    ASSERT_NO_FATAL_FAILURE(MakeTree());
    // Counted before any search exists. The block below destroys all its searches before the
    // second count, so a handle that one of them kept would show as a difference.
    const int nHandles = OpenHandles();
    {
        Files expected = {
            {Path("five"), "12345"},
            {Path("sub/inner"), "xyz"},
            {Path("sub/deeper/leaf"), kLeaf},
        };
        EXPECT_EQ(Walk(m_dir), expected);

        CFileFind top;
        ASSERT_TRUE(top.FindEntries(m_dir.c_str()));
        ASSERT_TRUE(MoveTo(top, "sub"));
        CFileFind sub;
        ASSERT_TRUE(sub.FindEntries(top));
        ASSERT_TRUE(MoveTo(sub, "inner"));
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
        errno = 0;
        // The current entry of sub is the file "inner", which cannot be listed.
        EXPECT_FALSE(notFolder.FindEntries(sub));
        EXPECT_EQ(errno, ENOTDIR);

        // A search may descend into its own current entry.
        ASSERT_TRUE(top.FindEntries(top));
        std::map<std::string, Seen> inSub = {
            {".", {true, 0}}, {"..", {true, 0}}, {"deeper", {true, 0}}, {"inner", {false, 3}}};
        EXPECT_EQ(Collect(top, Path("sub")), inSub);

        // An entry gone since it was listed.
        ASSERT_NO_FATAL_FAILURE(RemoveFile("sub/inner"));
        // sub still has "inner" as its current entry, but opening it or searching from it goes
        // back to the file system and reports ENOENT.
        errno = 0;
        EXPECT_EQ(sub.OpenFile(), nullptr);
        EXPECT_EQ(errno, ENOENT);
        errno = 0;
        EXPECT_FALSE(one.FindFile(sub));
        EXPECT_EQ(errno, ENOENT);
    }
    EXPECT_EQ(OpenHandles(), nHandles);
}

TEST_F(FileFindTest, WalksLeaveLinksToFoldersOutAndFollowTheOnesTheyAreGiven)
{
    ASSERT_NO_FATAL_FAILURE(MakeFolder("top"));
    ASSERT_NO_FATAL_FAILURE(WriteFile("top/five", "12345"));
    ASSERT_NO_FATAL_FAILURE(MakeFolder("top/sub"));
    ASSERT_NO_FATAL_FAILURE(WriteFile("top/sub/inner", "xyz"));
    ASSERT_NO_FATAL_FAILURE(MakeFolder("other"));
    ASSERT_NO_FATAL_FAILURE(WriteFile("other/o", "o"));
    // The target is taken from the link's own folder, so ".." in top/sub leads to top. A walk that
    // followed it would go round without end.
    ASSERT_NO_FATAL_FAILURE(MakeLink("top/sub/up", ".."));      // a loop
    ASSERT_NO_FATAL_FAILURE(MakeLink("top/again", "../other")); // a sibling

    Files expected = {{Path("top/five"), "12345"}, {Path("top/sub/inner"), "xyz"}};
    EXPECT_EQ(Walk(Path("top")), expected);
    CFileFind sub;
    ASSERT_TRUE(sub.FindEntries(Path("top/sub").c_str()));
    // The link is missing from the listing itself, not merely skipped by Walk.
    EXPECT_EQ(Names(Collect(sub, Path("top/sub"))), (std::set<std::string>{".", "..", "inner"}));

    // Given by path, a link is followed; the links met below it are not.
    ExpectFound({Path("top/again"), 0, true, 0, "again", Path("top/again")});
    EXPECT_EQ(Walk(Path("top/again")), (Files{{Path("top/again/o"), "o"}}));
    // The walk starts in top under the link's name, so paths keep "top/sub/up" in front. Below it
    // "again" and the inner "sub/up" are left out, which is why only two files appear.
    expected = {{Path("top/sub/up/five"), "12345"}, {Path("top/sub/up/sub/inner"), "xyz"}};
    EXPECT_EQ(Walk(Path("top/sub/up")), expected);
    CFileFind link;
    ASSERT_TRUE(link.FindFile(Path("top/again").c_str()));
    link.FindNextFile();
    CFileFind through;
    // A link that is the current entry of a FindFile search counts as given and is followed, just
    // as it is by path.
    ASSERT_TRUE(through.FindEntries(link));
    EXPECT_EQ(Names(Collect(through, Path("top/again"))), (std::set<std::string>{".", "..", "o"}));
}

TEST_F(FileFindTest, NamesPassThroughByteForByte)
{
    const std::vector<std::string>& names = OddNames();
    // Each file holds its own index, so opening the wrong one shows in the content even when the
    // name looks right.
    for (size_t i = 0; i < names.size(); ++i)
        ASSERT_NO_FATAL_FAILURE(WriteFile(names[i], "content " + std::to_string(i)));
    auto contentOf = [&](const std::string& name)
    {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                return "content " + std::to_string(i);
        // Matches no file's content, so a name altered on the way fails the comparison.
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
        EXPECT_EQ(find.GetFilePath(), m_dir + kPathSeparator + name);
        FILE* pFile = find.OpenFile();
        ASSERT_NE(pFile, nullptr) << name << ": " << strerror(errno);
        EXPECT_EQ(ReadAll(pFile), contentOf(name));
        fclose(pFile);
    }
    // Catches names that were never listed, which the loop above cannot notice.
    EXPECT_EQ(listed, std::set<std::string>(names.begin(), names.end()));

    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        CFileFind one;
        // The same names now go in as paths. A name taken as a pattern could match another file,
        // which the name and content checks would reveal.
        ASSERT_TRUE(one.FindFile((m_dir + kPathSeparator + name).c_str()));
        EXPECT_FALSE(one.FindNextFile());
        EXPECT_EQ(one.GetFileName(), name);
        FILE* pFile = one.OpenFile();
        ASSERT_NE(pFile, nullptr);
        EXPECT_EQ(ReadAll(pFile), contentOf(name));
        fclose(pFile);
    }
}

TEST_F(FileFindTest, WalksDeeperThanThePathLimit)
{
    ASSERT_NO_FATAL_FAILURE(MakeChain());
    const int nHandles = OpenHandles();

    std::vector<std::unique_ptr<CFileFind>> levels;
    levels.push_back(std::make_unique<CFileFind>());
    ASSERT_TRUE(levels.back()->FindEntries(m_dir.c_str()));
    // Each pass finds the one real folder at this level and opens the next search from it. After
    // kDeepChain passes the last search lists the folder that holds "leaf".
    for (int i = 0; i < kDeepChain; ++i)
    {
        CFileFind& level = *levels.back();
        bool bFound = false;
        BOOL bMore = TRUE;
        while (bMore && !bFound)
        {
            // The result is kept apart from bFound because the folder may be the last entry,
            // arriving together with FALSE.
            bMore = level.FindNextFile();
            bFound = level.IsDirectory() && !level.IsDots();
        }
        ASSERT_TRUE(bFound) << "level " << i;
        levels.push_back(std::make_unique<CFileFind>());
        ASSERT_TRUE(levels.back()->FindEntries(level)) << "level " << i << ": " << strerror(errno);
    }

    std::string expectedPath = m_dir;
    // The separator is made a string first; adding a char to a literal would be pointer
    // arithmetic.
    for (int i = 0; i < kDeepChain; ++i)
        expectedPath += std::string(1, kPathSeparator) + "d";
    expectedPath += std::string(1, kPathSeparator) + "leaf";
    // Guards the test itself: with a shorter chain the checks below would pass without going past
    // the limit.
    ASSERT_GT(expectedPath.size(), kPathLimit);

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
        EXPECT_EQ(bottom.GetLength(), kLeaf.size());
        FILE* pFile = bottom.OpenFile();
        ASSERT_NE(pFile, nullptr) << strerror(errno);
        EXPECT_EQ(ReadAll(pFile), kLeaf);
        fclose(pFile);
    }
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "leaf"}));

    // Destroys every search, so the count must be back where it was before the descent.
    levels.clear();
    EXPECT_EQ(OpenHandles(), nHandles);
    RemoveChain();
}

} // namespace

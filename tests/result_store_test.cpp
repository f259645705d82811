// The results kept beside the pane, and the checksum file written from them.
#include "digest/md5.h"
#include "hashing/checksum_list.h"
#include "hashing/checksum_writer.h"
#include "hashing/result_store.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Digests the whole string in one go through the three MD5 calls, so a test can name a file's
// content by a string. The array parameter is really a pointer, so the caller must supply 16
// bytes; the length is passed as an int, which limits the content to what an int can count.
void DigestOf(const std::string& content, unsigned char digest[16])
{
    Md5Context context;
    Md5Init(&context);
    Md5Update(&context, reinterpret_cast<const unsigned char*>(content.data()),
              static_cast<int>(content.size()));
    Md5Final(&context, digest);
}

// Drains a writer into one string, calling Next until it returns false. The store and the names
// both outlive the writer here.
std::string Written(const CResultStore& store, const std::string& savedFile, PathStyle style)
{
    NameText names = UnchangedNameText();
    CChecksumWriter writer(store, savedFile, names, style);
    std::string text;
    std::string piece;
    // Small pieces, so that lines are seen to be neither lost nor doubled between them.
    while (writer.Next(piece, 64))
    {
        text += piece;
        // Each call starts with an empty piece, so text already added to the result cannot come
        // round again.
        piece.clear();
    }
    return text;
}

// Compares the store with the input twice: once through ForEach while walking in order, then by
// index through Path and Digest after all appends, when later growth has had its chance to disturb
// earlier records.
TEST(ResultStoreTest, KeepsEveryPathAndDigestExactly)
{
    std::vector<std::string> paths = {
        "/home/u/a.txt",
        "/home/u/b.txt",
        "/home/u/sub/c",
        "name-only",
        "",
        "/",
        "/home/u/a.txt", // the same file twice is two results
        "C:\\Users\\u\\文件.txt",
        "\xFF\xFE/not utf-8\n",
        "|0043003a005c00750073005c00ac00c0d55c002e00740078007400", // marked: "C:\us\..."
        "|0041",
        std::string(5000, 'n'),
        "/home/u/sub/" + std::string(300, 'x')};
    // Enough records to fill more than one block and use every place in a stride.
    for (int i = 0; i < 9000; ++i)
        paths.push_back("/tree/" + std::to_string(i % 37) + "/f" + std::to_string(i));

    CResultStore store;
    for (size_t i = 0; i < paths.size(); ++i)
    {
        unsigned char digest[16];
        // The index goes into the digest so that equal paths get different ones: "/home/u/a.txt"
        // is record 0 and record 6, digested as "...a.txt0" and "...a.txt6", and mixing them up
        // would show.
        DigestOf(paths[i] + std::to_string(i), digest);
        store.Append(digest, paths[i]);
    }
    ASSERT_EQ(store.Size(), paths.size());
    size_t nVisited = 0;
    store.ForEach(
        [&](size_t iRecord, const unsigned char* pDigest, std::string_view folder,
            std::string_view name)
        {
            // Counting here also checks the order: records must come as 0, 1, 2 and so on, with
            // none skipped.
            EXPECT_EQ(iRecord, nVisited++);
            // Only the joined text is checked, so the store is free to choose where a path is
            // split.
            EXPECT_EQ(std::string(folder) + std::string(name), paths[iRecord]);
            // This compares addresses, not bytes: both ways in must lead to the same stored
            // digest.
            EXPECT_EQ(pDigest, store.Digest(iRecord));
        });
    EXPECT_EQ(nVisited, paths.size());
    for (size_t i = 0; i < paths.size(); ++i)
    {
        unsigned char digest[16];
        DigestOf(paths[i] + std::to_string(i), digest);
        ASSERT_EQ(store.Path(i), paths[i]) << i;
        ASSERT_EQ(memcmp(store.Digest(i), digest, 16), 0) << i;
    }
}

TEST(ResultStoreTest, KeepsAFolderOnceForAllItsFiles)
{
    // 100,000 files in 100 folders with long names: what a drop of a tree leaves.
    const std::string kFolder = "/home/someone/Downloads/a-rather-long-folder-name/";
    const size_t kFiles = 100000;
    CResultStore store;
    size_t nNameBytes = 0;
    unsigned char digest[16] = {};
    for (size_t i = 0; i < kFiles; ++i)
    {
        std::string name = "file" + std::to_string(i) + ".bin";
        nNameBytes += name.size();
        // Dividing by 1000 puts files 0 to 999 in folder "0" and the last thousand in "99".
        store.Append(digest, kFolder + std::to_string(i / 1000) + "/" + name);
    }
    // The digest, the name, two bytes of lengths and a little for the index and
    // the blocks: never the folder again.
    const size_t nBound = kFiles * (16 + 2 + 1) + nNameBytes + nNameBytes / 8 + 100 * 200;
    EXPECT_LT(store.Bytes(), nBound);
    // The digests and names alone need this much, so a Bytes() that leaves out part of the storage
    // fails too.
    EXPECT_GT(store.Bytes(), kFiles * 16 + nNameBytes);
}

TEST(ChecksumWriterTest, ListsPathsBelowTheSavedFileRelativeToItsFolder)
{
    struct Case
    {
        const char* pszPath;
        const char* pszSaved;
        PathStyle style;
        const char* pszListed;
    };
    // A folder matches only up to a separator, so "/dx" is not below "/d", and a file above the
    // list keeps its full path rather than gaining "..". The Windows style ignores case, drops the
    // "\\?\" prefix and writes forward slashes; under the POSIX style a backslash is an ordinary
    // character.
    const Case kCases[] = {
        {"/d/sub/a.txt", "/d/all.md5", kPosixPathStyle, "sub/a.txt"},
        {"/d/a.txt", "/d/sub/all.md5", kPosixPathStyle, "/d/a.txt"},
        {"/dx/a.txt", "/d/all.md5", kPosixPathStyle, "/dx/a.txt"},
        {"/D/a.txt", "/d/all.md5", kPosixPathStyle, "/D/a.txt"},
        {"/d/a\\b.txt", "/d/all.md5", kPosixPathStyle, "a\\b.txt"},
        {"C:\\D\\sub\\a.txt", "c:\\d\\all.md5", kWindowsPathStyle, "sub/a.txt"},
        {"\\\\?\\C:\\d\\a.txt", "C:\\d\\all.md5", kWindowsPathStyle, "a.txt"},
        {"\\\\?\\UNC\\srv\\share\\a.txt", "C:\\d\\all.md5", kWindowsPathStyle, "//srv/share/a.txt"},
        {"D:\\a.txt", "C:\\d\\all.md5", kWindowsPathStyle, "D:/a.txt"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(ListedPath(c.pszPath, c.pszSaved, c.style), c.pszListed) << c.pszPath;
}

TEST(ChecksumWriterTest, WhatIsSavedReadsBackAsTheSameFilesAndDigests)
{
    const std::vector<std::string> names = {
        "plain.txt",     "with space ", "back\\slash", "line\nbreak", "carriage\rreturn",
        "中文 名字.txt", "*star",       " lead",       "sub/deeper/x"};
    CResultStore store;
    for (const std::string& name : names)
    {
        unsigned char digest[16];
        DigestOf(name, digest);
        store.Append(digest, "/saved/here/" + name);
    }
    unsigned char outside[16];
    DigestOf("outside", outside);
    // Outside the list's folder, so it is written with its full path, and its backslash needs
    // escaping as well.
    store.Append(outside, "/elsewhere/o\\ut");

    std::string text = Written(store, "/saved/here/all.md5", kPosixPathStyle);
    ChecksumList list = ParseChecksumFile(text);
    EXPECT_EQ(list.nUnreadable, 0u) << text;
    ASSERT_EQ(list.entries.size(), store.Size()) << text;
    for (size_t i = 0; i < list.entries.size(); ++i)
    {
        std::string name(list.Name(list.entries[i]));
        // A leading slash marks a full path; other names are relative to the list's folder.
        std::string path = name[0] == '/' ? name : "/saved/here/" + name;
        EXPECT_EQ(path, store.Path(i));
        EXPECT_EQ(memcmp(list.entries[i].digest, store.Digest(i), 16), 0) << name;
    }
    // Only what needs it is escaped, so other tools read the plain lines as ever.
    auto lineOf = [&](size_t i)
    {
        // Splitting at raw newlines works because a newline within a name is written as a
        // backslash and "n", keeping one record to a line.
        size_t nStart = 0;
        for (; i > 0; --i)
            nStart = text.find('\n', nStart) + 1;
        return text.substr(nStart, text.find('\n', nStart) - nStart);
    };
    auto hexOf = [](const std::string& name)
    {
        unsigned char digest[16];
        DigestOf(name, digest);
        std::string hex;
        for (unsigned char c : digest)
        {
            hex += "0123456789abcdef"[c >> 4];
            hex += "0123456789abcdef"[c & 0x0F];
        }
        return hex;
    };
    EXPECT_EQ(lineOf(0), hexOf("plain.txt") + "  plain.txt");
    // The backslash before the digest tells readers that the name on this line is escaped.
    EXPECT_EQ(lineOf(2), "\\" + hexOf("back\\slash") + "  back\\\\slash");
    EXPECT_EQ(lineOf(3), "\\" + hexOf("line\nbreak") + "  line\\nbreak");
    EXPECT_EQ(lineOf(9), "\\" + hexOf("outside") + "  /elsewhere/o\\\\ut");
}

TEST(ChecksumWriterTest, Md5sumChecksTheSavedFile)
{
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("kelomd5_saved_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "sub");
    const std::vector<std::string> names = {"plain.txt",   "with space", "back\\slash",
                                            "line\nbreak", "中文.txt",   "sub/x"};
    CResultStore store;
    for (const std::string& name : names)
    {
        // The temporary stream closes at the end of the statement, so the content is written out
        // before md5sum reads it.
        std::ofstream(dir / name, std::ios::binary) << "content of " << name;
        unsigned char digest[16];
        DigestOf("content of " + name, digest);
        store.Append(digest, (dir / name).string());
    }
    std::ofstream(dir / "all.md5", std::ios::binary)
        << Written(store, (dir / "all.md5").string(), kPosixPathStyle);

    // The list holds names relative to its folder, so md5sum has to run from there. Its output is
    // dropped; only the exit status counts.
    const std::string command =
        "cd '" + dir.string() + "' && md5sum -c --quiet all.md5 >/dev/null 2>&1";
    EXPECT_EQ(system(command.c_str()), 0);
    // And it does see a file that changed.
    std::ofstream(dir / "line\nbreak", std::ios::binary) << "changed";
    // The list is unchanged and passed just before, so a failure now comes from the altered file,
    // which also shows that the escaped newline name led md5sum to it.
    EXPECT_NE(system(command.c_str()), 0);
    fs::remove_all(dir);
}
} // namespace

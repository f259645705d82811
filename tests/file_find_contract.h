// What the file search promises on every platform (framework/file_find.h),
// tested once: tests/file_find_contract.cpp holds those cases, compiled into the
// Linux tests and into the Windows tests run under Wine. Each platform's test
// file defines the fixture's members below (how it makes files and folders, and
// where) and keeps the cases that only its platform has.
#pragma once

#include "framework/file_find.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Between a folder and an entry in the paths the search gives out.
extern const char kPathSeparator;
// The longest path the platform's ordinary calls take.
extern const size_t kPathLimit;

// What a stream opened in text mode would change: CR LF, ^Z, NUL.
inline const std::string kLeaf("at\r\nthe\x1a\0bottom", 15);

std::string ReadAll(FILE* pFile);

struct Seen
{
    bool bDir;
    unsigned long long nLength;
    bool operator==(const Seen&) const = default;
};

// Every entry of a search by name; each path must be folder, one separator,
// name. A name listed twice fails the test.
std::map<std::string, Seen> Collect(CFileFind& find, const std::string& folder);
std::set<std::string> Names(const std::map<std::string, Seen>& seen);
// Makes the entry named name current; false when the search ends without it.
bool MoveTo(CFileFind& find, const std::string& name);

// Every file under a folder, by the path shown for it, with its content, walked
// as the hashing walk does. Two files may show the same path: each is counted.
using Files = std::multiset<std::pair<std::string, std::string>>;
Files Walk(const std::string& folder);

// A path given to FindFile, and what its one entry must be.
struct PathCase
{
    std::string path;
    int nErrno; // 0 when found
    bool bDir;
    unsigned long long nLength;
    std::string name;
    std::string full;
};
// FindFile finds path's entry, or fails with nErrno; IsFolder and FindEntries
// agree on whether it is a folder.
void ExpectFound(const PathCase& c);

class FileFindTest : public ::testing::Test
{
protected:
    // An empty folder of the test's own, m_dir; the working folder is kept.
    void SetUp() override;
    // The working folder back, and m_dir gone, however deep.
    void TearDown() override;

public:
    // m_dir joined with relative, whose '/' become the platform's separator.
    std::string Path(const std::string& relative) const;
    void MakeFolder(const std::string& relative) const;
    void WriteFile(const std::string& relative, const std::string& content) const;
    // Extended without writing, so the file system may keep it sparse.
    void WriteSparse(const std::string& relative, unsigned long long nLength) const;
    void RemoveFile(const std::string& relative) const;
    // A symbolic link at relative that holds target, written with '/' and taken
    // from the link's own folder; TearDown removes the link, not its target.
    void MakeLink(const std::string& relative, const std::string& target) const;
    void SetCurrentFolder(const std::string& path) const;
    // The files and folders this process has open.
    static int OpenHandles();

    // Names the platform's search must hand on byte for byte, none of them a
    // pattern there; "a" among them, so that one taken as a pattern would find it.
    static const std::vector<std::string>& OddNames();

    // A chain of folders "d", kDeepChain levels below m_dir, with "leaf" holding
    // kLeaf at the bottom, made without a path past kPathLimit; removed again.
    static const int kDeepChain;
    void MakeChain() const;
    void RemoveChain() const;

    // five (12345), sub/inner (xyz), sub/deeper/leaf (kLeaf).
    void MakeTree() const;

protected:
    std::string m_cwd;
    std::string m_dir;
};

/*
 * Checks how a command line string and an argument array become queued paths. Both functions under
 * test pass each path to a callback, and the tests gather those calls in a vector, so a wrong
 * order, a loss or a repeat fails the comparison. The string form gives only the text between
 * paired double quotes, while the array form passes its elements on unparsed.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> Queued(const char* pszCmdLine)
{
    std::vector<std::string> paths;
    QueueCommandLinePaths(pszCmdLine, [&](const char* pszPath) { paths.push_back(pszPath); });
    return paths;
}

struct CommandLineCase
{
    const char* pszName;
    const char* pszCmdLine;
    std::vector<std::string> expected;
};

// Quotes pair up from left to right: in "a""b" the second quote closes a and the third opens b. A
// backslash escapes nothing, so "C:\dir\" ends at its last quote and keeps the backslash.
const CommandLineCase kCases[] = {
    {"two quoted paths", R"("C:\a.txt" "D:\folder")", {R"(C:\a.txt)", R"(D:\folder)"}},
    {"unquoted path", R"(C:\a.txt)", {}},
    {"text around quoted parts", R"(x "a" y "b")", {"a", "b"}},
    {"adjacent quoted parts", R"("a""b")", {"a", "b"}},
    {"empty quotes", R"("")", {""}},
    {"empty quotes between paths", R"("a" "" "b")", {"a", "", "b"}},
    {"unterminated after complete", R"("a" "b)", {"a"}},
    {"unterminated only", R"("C:\a.txt)", {}},
    {"lone quote at end", R"("a" ")", {"a"}},
    {"trailing backslash kept", R"("C:\dir\" "x")", {R"(C:\dir\)", "x"}},
    {"empty command line", "", {}},
    {"spaces and non-ASCII inside quotes",
     "\"C:\\my files\\\xc4\xe3\xba\xc3.txt\"",
     {"C:\\my files\\\xc4\xe3\xba\xc3.txt"}},
};

TEST(CommandLine, QueuesEveryQuotedPartInOrder)
{
    for (const CommandLineCase& c : kCases)
        EXPECT_EQ(Queued(c.pszCmdLine), c.expected) << c.pszName;
}

TEST(CommandLine, LeavesTheCallersStringUntouched)
{
    // A writable array, so a parser that put terminators into the string would be caught by the
    // comparison.
    char szCmdLine[] = R"("a" "b")";
    Queued(szCmdLine);
    EXPECT_STREQ(szCmdLine, R"("a" "b")");
}

TEST(CommandLine, ArgumentsAreQueuedByteForByteInOrder)
{
    // The count of 7 includes element 0, which is not queued; six paths are expected.
    const char* argv[] = {"kelomd5",   "plain",    "with \"quotes\"", "",
                          "tab\there", "\xff\xfe", "ends\\"};
    std::vector<std::string> paths;
    QueueArgumentPaths(7, argv, [&](const char* pszPath) { paths.push_back(pszPath); });
    EXPECT_EQ(paths, (std::vector<std::string>{"plain", "with \"quotes\"", "", "tab\there",
                                               "\xff\xfe", "ends\\"}));
}
} // namespace

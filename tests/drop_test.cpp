// Reading a drop's list of addresses (text/uri-list) as real senders write it:
// which addresses name local files, and the exact bytes of their paths.
#include "framework/qt/drop_target.h"
#include "tests/gui/sent_mime_data.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <string>
#include <vector>

namespace
{
using Paths = std::vector<std::string>;

// Wraps the bytes as a drop of the given format and returns the paths read from it. The format can
// be changed so that the same reader is tried on data that is not an address list.
Paths Read(const std::string& uriList, const char* pszFormat = "text/uri-list")
{
    // The size is passed explicitly because some lists hold NUL bytes, and a length found by
    // scanning would cut them off there.
    SentMimeData mimeData(QString::fromLatin1(pszFormat),
                          QByteArray(uriList.data(), static_cast<qsizetype>(uriList.size())));
    return DroppedPaths(&mimeData);
}

// One list as it is sent and the paths it must give, in order and with repeats. Both are
// std::string based so that cases written with the s suffix keep their embedded NULs; a plain
// literal would end at the first one. An empty expected list means that every address in the case
// is refused.
struct Case
{
    const char* pszWhat;
    std::string uriList;
    Paths expected;
};

using namespace std::string_literals;

// clang-format off
const Case kCases[] = {
    {"the usual form",                  "file:///tmp/a%20b.txt\r\n",                       {"/tmp/a b.txt"}},
    {"no line end after the last",      "file:///tmp/a",                                  {"/tmp/a"}},
    {"scheme in capitals",              "FILE:///tmp/a\r\n",                               {"/tmp/a"}},
    {"scheme in mixed case",            "File:///tmp/a\r\n",                               {"/tmp/a"}},
    {"one slash, no authority",         "file:/tmp/a\r\n",                                 {"/tmp/a"}},
    {"localhost",                       "file://localhost/tmp/a\r\n",                      {"/tmp/a"}},
    {"localhost in capitals",           "file://LOCALHOST/tmp/a\r\n",                      {"/tmp/a"}},
    {"the root",                        "file:///\r\n",                                    {"/"}},
    {"lines ended by LF",               "file:///a\nfile:///b\n",                          {"/a", "/b"}},
    {"lines ended by CR",               "file:///a\rfile:///b\r",                          {"/a", "/b"}},
    {"empty lines",                     "\r\nfile:///a\r\n\r\n\nfile:///b\r\n\r\n",        {"/a", "/b"}},
    {"order and repeats kept",          "file:///b\r\nfile:///a\r\nfile:///b\r\n",         {"/b", "/a", "/b"}},
    {"blanks around a line",            "  file:///a \t\r\n",                              {"/a"}},
    {"NUL padding after the list",      "file:///a\r\n\0\0"s,                              {"/a"}},
    {"comments",                        "# file:///x\r\nfile:///a\r\n#file:///y\r\n",      {"/a"}},
    {"other schemes ignored",           "https://example.com/a\r\nfile:///b\r\nurn:x\r\n", {"/b"}},
    {"a web address to localhost",      "http://localhost/a\r\n",                          {}},
    {"another host",                    "file://elsewhere/a\r\n",                          {}},
    {"localhost with a port",           "file://localhost:80/a\r\n",                       {}},
    {"localhost with a user",           "file://me@localhost/a\r\n",                       {}},
    {"a share on a host, four slashes", "file:////server/share/a\r\n",                     {}},
    {"a host and no path",              "file://localhost\r\n",                            {}},
    {"nothing after the scheme",        "file:\r\nfile://\r\n",                            {}},
    {"a relative path",                 "file:tmp/a\r\n",                                  {}},
    {"a query",                         "file:///tmp/a?x=1\r\n",                           {}},
    {"a fragment",                      "file:///tmp/a#top\r\n",                           {}},
    {"a query and a fragment",          "file:///tmp/a?x#y\r\nfile:///tmp/b\r\n",          {"/tmp/b"}},
    {"? and # escaped are names",       "file:///tmp/a%3Fx%23y\r\n",                       {"/tmp/a?x#y"}},
    {"escapes become raw bytes",        "file:///caf%C3%A9/%E4%B8%AD\r\n",                 {"/caf\xc3\xa9/\xe4\xb8\xad"}},
    {"not UTF-8",                       "file:///bad%FF%fe.bin\r\n",                       {"/bad\xff\xfe.bin"}},
    {"raw bytes taken as they are",     "file:///caf\xc3\xa9 x\r\n",                       {"/caf\xc3\xa9 x"}},
    {"escaped slash in a name",         "file:///a%2Fb\r\nfile:///a%2fb\r\n",              {}},
    {"escaped NUL",                     "file:///a%00b\r\n",                               {}},
    {"NUL in a line",                   "file:///a\0b\r\n"s,                               {}},
    {"control character in a line",     "file:///a\tb\r\n",                                {}},
    {"percent not followed by two hex", "file:///50%off\r\nfile:///a%2\r\nfile:///b%\r\n", {}},
    {"escaped percent",                 "file:///50%25off\r\n",                            {"/50%off"}},
    {"dot segments kept as given",      "file:///a/../b/./c\r\n",                          {"/a/../b/./c"}},
    {"empty list",                      "",                                                {}},
};
// clang-format on

TEST(DropTest, AddressesAreReadAsSendersWriteThem)
{
    for (const Case& c : kCases)
        EXPECT_EQ(Read(c.uriList), c.expected) << c.pszWhat;
}

// The format decides before the content does: the second text is a well-formed file address, yet
// under text/plain it gives no path.
TEST(DropTest, OnlyAListOfAddressesCounts)
{
    EXPECT_EQ(Read("/tmp/a", "text/plain"), Paths{});
    EXPECT_EQ(Read("file:///tmp/a", "text/plain"), Paths{});
    // A null pointer is valid input and reads as an empty drop.
    EXPECT_EQ(DroppedPaths(nullptr), Paths{});
}
} // namespace

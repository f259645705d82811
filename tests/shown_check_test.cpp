// Pasted digests against the results the window has shown, and the box's text.
#include "hashing/shown_check.h"
#include "tests/digest_hex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class ShownCheckTest : public testing::Test
{
protected:
    // Shown: each file's digest is that of its content string.
    void Show(const std::string& content, const std::string& path)
    {
        unsigned char digest[16];
        ParseHexDigest(Md5Hex(content), digest);
        m_store.Append(digest, path);
    }
    ShownCheck Check(const std::string& text, PathStyle style = kPosixPathStyle)
    {
        return CheckAgainstShown(ParseDigestText(text), m_store, m_names, style);
    }
    std::string Text(const std::string& text) { return ShownCheckText(Check(text), m_names); }

    CResultStore m_store;
    NameText m_names = UnchangedNameText();
};

TEST_F(ShownCheckTest, OneDigestFromAPageNamesItsFileAtAGlance)
{
    Show("iso", "/dl/debian.iso");
    Show("other", "/dl/other.txt");
    Show("iso", "/backup/debian-copy.iso");

    EXPECT_EQ(Text("MD5: " + Md5Hex("iso") + "\n"),
              "找到了！这个 MD5 属于：\r\n/dl/debian.iso\r\n/backup/debian-copy.iso");
    EXPECT_EQ(Text("校验值 " + Md5Hex("missing")),
              "没有哪个文件是这个 MD5 哦\r\n" + Md5Hex("missing"));
    // The same digest twice on a page is still one digest.
    EXPECT_EQ(Check(Md5Hex("other") + "\n(" + Md5Hex("other") + ")").kind, ShownCheck::kOne);

    // Named, and the file of that name has another digest.
    ShownCheck named = Check(Md5Hex("new iso") + "  debian.iso\n");
    EXPECT_EQ(named.kind, ShownCheck::kOne);
    EXPECT_EQ(named.nHolders, 0u);
    EXPECT_EQ(named.differingName, "debian.iso");
    EXPECT_NE(ShownCheckText(named, m_names).find("debian.iso 的 MD5 对不上"), std::string::npos);
}

TEST_F(ShownCheckTest, ManyDigestsAreCountedAndTheFailuresNamed)
{
    Show("a", "/d/a.txt");
    Show("b", "/d/sub/b.txt");
    Show("c", "/d/c.txt");
    Show("renamed", "/d/file (1).zip");

    const std::string text = Md5Hex("a") + "  a.txt\n" +       // matched by name
                             Md5Hex("b") + "  sub/b.txt\n" +   // matched, with its folder
                             Md5Hex("changed") + "  c.txt\n" + // differs
                             "MD5 (file.zip) = " + Md5Hex("renamed") +
                             "\n" +                            // saved under another name
                             Md5Hex("gone") + "  gone.txt\n" + // not found
                             Md5Hex("b") + "  b/b.txt\n" +     // not that folder: found by digest
                             Md5Hex("nameless") + "\n";        // not found, named by its digest
    ShownCheck check = Check(text);
    EXPECT_EQ(check.kind, ShownCheck::kMany);
    EXPECT_EQ(check.nMatched, 4u);
    EXPECT_EQ(check.nDiffer, 1u);
    EXPECT_EQ(check.nNotFound, 2u);
    EXPECT_EQ(ShownCheckText(check, m_names),
              "比对完啦~\r\n对上了：4 个\r\n对不上：1 个\r\n没找到：2 个\r\n\r\n没通过的有：\r\n"
              "对不上　c.txt\r\n没找到　gone.txt\r\n没找到　" +
                  Md5Hex("nameless"));

    EXPECT_EQ(Text(Md5Hex("a") + "\n" + Md5Hex("c")),
              "全部对上了！2 个 MD5 都没问题 [还不快夸我聪明]");
}

TEST_F(ShownCheckTest, ANameEndsAPathOnlyAtAFolderBoundary)
{
    Show("x", "/d/prefix-a.txt");
    Show("x", "/d/xsub/b");
    ShownCheck check = Check(Md5Hex("y") + "  a.txt\n" + Md5Hex("z") + "  sub/b\n");
    EXPECT_EQ(check.nNotFound, 2u); // not "differs": no file is named so
}

TEST_F(ShownCheckTest, WindowsNamesIgnoreCaseAndTakeEitherSlash)
{
    Show("a", "C:\\Down\\Sub\\A.TXT");
    Show("b", "C:\\Down\\b.txt");
    ShownCheck check =
        Check(Md5Hex("a") + "  sub/a.txt\n" + Md5Hex("wrong") + "  .\\B.txt\n", kWindowsPathStyle);
    EXPECT_EQ(check.nMatched, 1u);
    EXPECT_EQ(check.nDiffer, 1u);
    // Under Linux's rules neither name is that file.
    check =
        Check(Md5Hex("a") + "  sub/a.txt\n" + Md5Hex("wrong") + "  .\\B.txt\n", kPosixPathStyle);
    EXPECT_EQ(check.nMatched, 1u); // by its digest
    EXPECT_EQ(check.nNotFound, 1u);
}

TEST_F(ShownCheckTest, NothingToCompareSaysSo)
{
    EXPECT_EQ(Check(Md5Hex("a")).kind, ShownCheck::kNothingShown);
    Show("a", "/a");
    EXPECT_EQ(Check("no digest here, only 9e107d9d372bb6826bd81d3542a419d").kind,
              ShownCheck::kNothingWanted);
    EXPECT_EQ(Text(""), "剪贴板里没有找到像 MD5 的东西哦\r\n先复制一个 32 位的 MD5 再来找我吧~");
}

TEST_F(ShownCheckTest, NamesAreShownThroughTheWindowsConversion)
{
    Show("a", "stored-a");
    NameText names{[](std::string_view stored) { return "utf8(" + std::string(stored) + ")"; },
                   [](std::string_view utf8) { return "shown(" + std::string(utf8) + ")"; }};
    ShownCheck check =
        CheckAgainstShown(ParseDigestText(Md5Hex("a")), m_store, names, kPosixPathStyle);
    EXPECT_EQ(ShownCheckText(check, names), "找到了！这个 MD5 属于：\r\nshown(utf8(stored-a))");
}
} // namespace

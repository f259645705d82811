// Checking the files a checksum file lists: where a listed name leads, and the
// job itself through the worker, with a recording back end for the window.
#include "framework/recording/recording_ops.h"
#include "hashing/check_list.h"
#include "hashing/hash_worker.h"
#include "hashing/result_shown.h"
#include "res/resource.h"
#include "tests/digest_hex.h"
#include "tests/temp_folder_test.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using Record = RecordingOps::Record;

struct Reading
{
    const char* pszName;
    CHashWorker::Reading reading;
    BatchMode batching;
};

// clang-format off
const Reading kWays[] = {
    {"one file at a time", CHashWorker::kOneFileAtATime, BatchMode::kBatched},
    {"many files, reader thread, batched reads", CHashWorker::kManyFiles, BatchMode::kBatched},
    {"many files, reader thread, one call at a time", CHashWorker::kManyFiles, BatchMode::kOneCallAtATime},
    {"many files, one thread, batched reads", CHashWorker::kManyFilesOneThread, BatchMode::kBatched},
};
// clang-format on

class CheckJobTest : public TempFolderTest
{
protected:
    void Write(const std::string& relative, const std::string& content) const
    {
        fs::path path = m_root / fs::u8path(relative);
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }

    // The check of the file at path, names as they are.
    static CheckRequest RequestFor(const fs::path& path)
    {
        CheckRequest request;
        request.path = path.string();
        request.pathUtf8 = path.string();
        request.utf8ToStored = [](std::string_view utf8) { return std::string(utf8); };
        request.names = UnchangedNameText();
        request.style = kPosixPathStyle;
        return request;
    }

    // The check of a checksum file of text beside the files.
    CheckRequest CheckOf(const std::string& text, const std::string& name = "list.md5") const
    {
        Write(name, text);
        return RequestFor(m_root / name);
    }

    // Every operation of the check, one line each, the word to the dialog after each line included.
    static std::vector<Record> Run(const Reading& reading, const CheckRequest& request)
    {
        auto pOps = std::make_shared<RecordingOps>();
        CHashWorker worker(pOps);
        worker.SetReading(reading.reading, reading.batching);
        worker.CheckFile(request);
        return pOps->Records();
    }

    static std::vector<std::string> Lines(const std::vector<Record>& records)
    {
        std::vector<std::string> lines;
        for (const Record& r : records)
            lines.push_back(Describe(r.op));
        return lines;
    }

    static std::vector<std::string> Boxes(const std::vector<Record>& records)
    {
        std::vector<std::string> boxes;
        for (const Record& r : records)
        {
            if (r.op.kind == WindowOp::MessageBox)
                boxes.push_back(r.op.text);
        }
        return boxes;
    }

    static std::string Pane(const std::vector<Record>& records)
    {
        std::string pane;
        for (const Record& r : records)
        {
            if (r.op.kind == WindowOp::ReplaceSel && r.op.nID == IDC_RESULT_EDIT)
                pane += r.op.text;
        }
        return pane;
    }
};

TEST_F(CheckJobTest, OneBoxAtTheEndCountsAndNamesWhatFailed)
{
    Write("a.txt", "alpha");
    Write("b.txt", "bravo");
    Write("sub/c 文.txt", "charlie");
    const std::string text =
        "# made by hand\n" + Md5Hex("alpha") + "  a.txt\n" + Md5Hex("changed") + "  b.txt\n" +
        "MD5 (sub/c 文.txt) = " + Md5Hex("charlie") + "\n" + Md5Hex("x") + "  missing.txt\n" +
        Md5Hex("x") + "  sub\n" + "garbage\n" + Md5Hex("alpha") + " *./sub/../a.txt\n";
    CheckRequest check = CheckOf(text);
    // Blocks of two entries, which both readers of the list let go of as
    // they pass them.
    check.nBlockEntries = 2;

    std::vector<std::string> expected;
    for (const Reading& reading : kWays)
    {
        SCOPED_TRACE(reading.pszName);
        std::vector<Record> records = Run(reading, check);
        // The listed files in the list's order, a line each, as a drop shows them.
        EXPECT_EQ(Pane(records), Md5Hex("alpha") + "\u3000a.txt\r\n" + Md5Hex("bravo") +
                                     "\u3000b.txt\r\n" + Md5Hex("charlie") + "\u3000c 文.txt\r\n" +
                                     Md5Hex("alpha") + "\u3000a.txt\r\n");
        std::vector<std::string> boxes = Boxes(records);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(
            boxes[0], "校验完啦~\r\n对上了：3 个\r\n对不上：1 个\r\n找不到或读不了：2 个\r\n"
                      "看不懂的行：1 行（第 7 行）\r\n\r\n没通过的有：\r\n"
                      "对不上　b.txt\r\n找不到　missing.txt\r\n读不了　sub（Error : 0x" +
                          []
                          {
                              char sz[16];
                              snprintf(sz, sizeof sz, "%08x", EISDIR);
                              return std::string(sz);
                          }() +
                          "）");
        EXPECT_EQ(records.back().op.kind, WindowOp::MessageBox);
        // The dialog is handed each line's digest and path, and told which line to mark.
        std::vector<std::string> told;
        for (const Record& r : records)
        {
            const unsigned char* pDigest = nullptr;
            std::string_view path;
            if (r.op.kind == WindowOp::Notify && UnpackResultShown(r.op.text, &pDigest, &path))
                told.push_back(std::to_string(r.op.nSecond) + " " +
                               fs::path(std::string(path)).lexically_relative(m_root).string());
        }
        EXPECT_EQ(told,
                  (std::vector<std::string>{"0 a.txt", "1 b.txt", "0 sub/c 文.txt", "0 a.txt"}));
        // Every way of reading sends what the walk that hashes one file at a time sends.
        if (expected.empty())
            expected = Lines(records);
        else
            EXPECT_TRUE(Lines(records) == expected);
    }
}

TEST_F(CheckJobTest, AThousandMissingFilesMakeOneBox)
{
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += Md5Hex("x") + "  gone" + std::to_string(i) + "\n";
    Write("here", "here");
    text += Md5Hex("here") + "  here\n";
    for (const Reading& reading : kWays)
    {
        SCOPED_TRACE(reading.pszName);
        std::vector<std::string> boxes = Boxes(Run(reading, CheckOf(text)));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].substr(0, boxes[0].find("\r\n\r\n")),
                  "校验完啦~\r\n对上了：1 个\r\n对不上：0 个\r\n找不到或读不了：1000 个");
        EXPECT_NE(boxes[0].find("找不到　gone19\r\n……还有 980 个"), std::string::npos);
    }
}

TEST_F(CheckJobTest, TheListsOrderIsThePanesWhateverTheFoldersOrder)
{
    // Files met in their folder's listing order, against it, twice in a row,
    // and across folders back and forth.
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i)
    {
        names.push_back((i % 2 ? "x/" : "y/") + std::to_string(i));
        Write(names.back(), "content " + std::to_string(i));
    }
    std::vector<std::string> order = names;
    order.insert(order.end(), names.rbegin(), names.rend());
    order.push_back(names[3]);
    order.push_back(names[3]);
    std::string text;
    std::string pane;
    for (const std::string& name : order)
    {
        std::string content = "content " + name.substr(2);
        text += Md5Hex(content) + "  " + name + "\n";
        pane += Md5Hex(content) + "\u3000" + name.substr(2) + "\r\n";
    }
    CheckRequest check = CheckOf(text);
    check.nBlockEntries = 3;
    for (const Reading& reading : kWays)
    {
        SCOPED_TRACE(reading.pszName);
        std::vector<Record> records = Run(reading, check);
        EXPECT_EQ(Pane(records), pane);
        EXPECT_EQ(Boxes(records),
                  std::vector<std::string>{"全部对上了！82 个文件都没问题 [还不快夸我聪明]"});
    }
}

TEST_F(CheckJobTest, WhatCannotBeHadIsShownInTheWindowsCodePage)
{
    CheckRequest check = CheckOf(Md5Hex("x") + "  gone\n");
    check.names.utf8ToDisplay = [](std::string_view utf8)
    { return "shown(" + std::string(utf8) + ")"; };
    std::vector<Record> records = Run(kWays[1], check);
    const std::string shownPath = "shown(" + (m_root / "gone").string() + ")";
    EXPECT_TRUE(std::any_of(records.begin(), records.end(),
                            [&](const Record& r)
                            {
                                return r.op.kind == WindowOp::ReplaceSel &&
                                       r.op.nID == IDC_CURRENT_FILE && r.op.text == shownPath;
                            }));
    ASSERT_EQ(Boxes(records).size(), 1u);
    EXPECT_NE(Boxes(records)[0].find("找不到　shown(gone)"), std::string::npos);
}

// Nothing to check, or no list to read: one box says which.
TEST_F(CheckJobTest, EmptyUnreadableAndHugeListsSaySo)
{
    fs::create_directory(m_root / "folder.md5");
    {
        std::ofstream(m_root / "huge.md5", std::ios::binary) << Md5Hex("x") << "  a\n";
    }
    fs::resize_file(m_root / "huge.md5", (size_t(512) << 20) + 1);
    const auto kCode = [](int nError)
    {
        char sz[32];
        snprintf(sz, sizeof sz, "（Error : 0x%08x）", static_cast<unsigned>(nError));
        return std::string(sz);
    };
    const struct
    {
        CheckRequest request;
        std::string box;
    } kCases[] = {
        {CheckOf("", "empty.md5"), "这个 MD5 文件是空的哦，没有什么可以校验的~"},
        {CheckOf(std::string("\x7F"
                             "ELF\0\0\n\xFF\n",
                             9),
                 "binary.md5"),
         "这个 MD5 文件里一行都看不懂哦（2 行）\r\n是不是选错文件了？"},
        {RequestFor(m_root / "missing.md5"),
         "啊嘞，这个文件打不开：找不到这个文件或文件夹" + kCode(ENOENT)},
        {RequestFor(m_root / "folder.md5"), "啊嘞，这个文件打不开：这是一个文件夹" + kCode(EISDIR)},
        {RequestFor(m_root / "huge.md5"), "啊嘞，这个文件打不开：文件太大了" + kCode(EFBIG)},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.request.path);
        std::vector<Record> records = Run(kWays[1], c.request);
        EXPECT_EQ(Boxes(records), std::vector<std::string>{c.box});
        EXPECT_EQ(Pane(records), "");
    }
}

// Queued on the worker's own thread, and the window closed in the middle: the
// worker ends as in any job, and no closing box comes.
TEST_F(CheckJobTest, ClosingDuringACheckEndsIt)
{
    std::string text;
    for (int i = 0; i < 2000; ++i)
    {
        Write("f" + std::to_string(i), std::to_string(i));
        text += Md5Hex(std::to_string(i)) + "  f" + std::to_string(i) + "\n";
    }
    auto pOps = std::make_shared<RecordingOps>();
    auto pWorker = std::make_shared<CHashWorker>(pOps);
    // Closed as the first result line shows, whatever the machine's speed.
    CHashWorker* pRaw = pWorker.get();
    pOps->OnRecord(
        [pRaw](const Record& r)
        {
            if (r.op.kind == WindowOp::ReplaceSel && r.op.nID == IDC_RESULT_EDIT)
                pRaw->Abandon();
        });
    pWorker->EnqueueCheck(CheckOf(text));
    std::thread worker(HashWorkerProc, pWorker);
    worker.join();
    EXPECT_EQ(Pane(pOps->Records()), Md5Hex("0") + "\u3000f0\r\n");
    EXPECT_EQ(pOps->MessageBoxCount(), 0u);
}

// Closed while a list of a million lines is still coming in (through a pipe,
// so the test knows how far the worker has read): the worker lets go of the
// list before its end, shows nothing, and its thread ends.
TEST_F(CheckJobTest, ClosingWhileAHugeListIsReadStopsTheReading)
{
    const fs::path list = m_root / "list.md5";
    ASSERT_EQ(mkfifo(list.c_str(), 0600), 0);
    auto pOps = std::make_shared<RecordingOps>();
    auto pWorker = std::make_shared<CHashWorker>(pOps);
    pWorker->EnqueueCheck(RequestFor(list));
    std::thread worker(HashWorkerProc, pWorker);
    // Open once the worker has opened its end.
    const int fd = open(list.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // A reader gone shows as EPIPE, not as the signal.
    struct sigaction ignore = {}, old = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old);

    const std::string hex = Md5Hex("x");
    const int kLines = 1000000, kLinesAPiece = 1000;
    int nWritten = 0;
    bool bRefused = false;
    while (nWritten < kLines && !bRefused)
    {
        std::string piece;
        for (int i = 0; i < kLinesAPiece; ++i)
            piece += hex + "  missing" + std::to_string(nWritten + i) + "\n";
        // A pipe holds 64 KiB: past half the list written, the worker has read
        // nearly as much.
        if (nWritten == kLines / 2)
            pWorker->Abandon();
        for (std::string_view rest = piece; !rest.empty() && !bRefused;)
        {
            const ssize_t n = write(fd, rest.data(), rest.size());
            if (n < 0 && errno == EINTR)
                continue;
            bRefused = n < 0;
            if (n > 0)
                rest.remove_prefix(static_cast<size_t>(n));
        }
        nWritten += kLinesAPiece;
    }
    const int nError = errno;
    close(fd);
    worker.join();
    sigaction(SIGPIPE, &old, nullptr);
    EXPECT_TRUE(bRefused) << "the worker read the whole list";
    EXPECT_EQ(nError, EPIPE);
    EXPECT_LT(nWritten, kLines);
    EXPECT_TRUE(pOps->Records().empty());
}

TEST(CheckListTest, ListedNamesAreTakenFromTheChecksumFilesFolder)
{
    struct Case
    {
        const char* pszFolder;
        const char* pszName;
        PathStyle style;
        const char* pszPath;
    };
    const Case kCases[] = {
        {"/d/", "a.txt", kPosixPathStyle, "/d/a.txt"},
        {"/d", "sub/./a.txt", kPosixPathStyle, "/d/sub/a.txt"},
        {"/d/e/", "../a.txt", kPosixPathStyle, "/d/a.txt"},
        {"/d/", "../../../a.txt", kPosixPathStyle, "/a.txt"},
        {"/d/", "/abs//a.txt", kPosixPathStyle, "/abs/a.txt"},
        {"/d/", "a\\b.txt", kPosixPathStyle, "/d/a\\b.txt"},
        {"/d/", "文件 名", kPosixPathStyle, "/d/文件 名"},
        {"C:\\d\\", "sub/a.txt", kWindowsPathStyle, "C:\\d\\sub\\a.txt"},
        {"C:\\d\\e\\", "..\\a.txt", kWindowsPathStyle, "C:\\d\\a.txt"},
        {"C:\\d\\", "D:/x/a.txt", kWindowsPathStyle, "D:\\x\\a.txt"},
        {"C:\\d\\", "\\x\\a.txt", kWindowsPathStyle, "C:\\x\\a.txt"},
        {"\\\\srv\\share\\d\\", "../../a.txt", kWindowsPathStyle, "\\\\srv\\share\\a.txt"},
        {"C:\\d\\", "//srv/share/a.txt", kWindowsPathStyle, "\\\\srv\\share\\a.txt"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(ResolveListedName(c.pszFolder, c.pszName, c.style), c.pszPath) << c.pszName;

    ChecksumList list = ParseChecksumFile("d41d8cd98f00b204e9800998ecf8427e  x/y\n");
    CCheckList check(
        std::move(list), "/lists/all.md5",
        [](std::string_view utf8) { return "stored:" + std::string(utf8); }, UnchangedNameText(),
        kPosixPathStyle);
    ASSERT_EQ(check.Size(), 1u);
    EXPECT_EQ(check.Path(0), "stored:/lists/x/y");
    EXPECT_EQ(check.Name(0), "x/y");
}
} // namespace

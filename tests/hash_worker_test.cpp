/*
 * Runs a CHashWorker against real files in a temporary folder and checks the window operations it
 * issues, which a RecordingOps captures as a list. The free helpers build the expected strings,
 * with digests taken from OpenSSL, and the fixture supplies the folder, the recorder and the
 * worker. Except in the queue test, HashPath runs to its end before the records are read; the
 * queue test starts HashWorkerProc on a thread and has to wait for its lines. Hooks set with
 * OnRecord queue a path or swap a file at the moment a path is shown, which makes such races
 * repeatable. The later tests walk very deep trees and restrict file descriptors, comparing the
 * outcome with an unrestricted run.
 */
#include "framework/recording/recording_ops.h"
#include "hashing/hash_worker.h"
#include "hashing/result_shown.h"
#include "res/resource.h"
#include "tests/descriptor_limit.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Record = RecordingOps::Record;

// Shown in the current-file pane once a walk that had something to report is over, after failures
// as well as successes.
const std::string kStatus = "所有任务都已经完成";
// One ideographic space, three bytes in UTF-8, stands between digest and name in a result line.
const std::string kSpace = "\u3000";

std::string Md5Hex(const std::string& data)
{
    // The digest is taken over the whole buffer in one call, so it does not depend on how the
    // worker cuts a file into chunks.
    unsigned char digest[16];
    EVP_Digest(data.data(), data.size(), digest, nullptr, EVP_md5(), nullptr);
    // 32 digits and a terminator. Each snprintf writes two digits and a NUL that the next one
    // overwrites; the last NUL lands in hex[32].
    char hex[33];
    for (int i = 0; i < 16; ++i)
        snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return hex;
}

// Content with a prime period, so a swapped or dropped chunk changes the digest.
std::string Pattern(size_t nSize)
{
    std::string data(nSize, '\0');
    // The i / 251 term shifts each run of 251 bytes by one against the run before, so the content
    // repeats only after 251 * 251 = 63001 bytes. Chunks of 64 KiB therefore start at different
    // points of the pattern: the second one starts 65536 - 63001 = 2535 bytes into it.
    for (size_t i = 0; i < nSize; ++i)
        data[i] = static_cast<char>((i * 7 + i / 251) % 251);
    return data;
}

// The worker's word to the dialog that a result line is written, with the
// file's digest and path for the dialog's store.
std::string ResultShown(const std::string& data, const std::string& path)
{
    // The packed message takes the 16 raw digest bytes, unlike the result line, which takes the
    // hex digits.
    unsigned char digest[16];
    EVP_Digest(data.data(), data.size(), digest, nullptr, EVP_md5(), nullptr);
    return "Notify 0 " + std::to_string(WM_RESULT_SHOWN) + " 0 " + PackResultShown(digest, path);
}

// The CR LF belongs to the line: the tests compare it along with the text, and PaneLines splits on
// it.
std::string ResultLine(const std::string& data, const std::string& name)
{
    return Md5Hex(data) + kSpace + name + "\r\n";
}

// Selecting from 0 to -1 covers the pane's whole text, so the replacement leaves just the new text
// there. 1001 is IDC_CURRENT_FILE; in the other expected strings 1000 is IDC_RESULT_EDIT and 1004
// the progress bar.
std::vector<std::string> ShowCurrentFile(const std::string& text)
{
    return {"SetSel 1001 0 -1", "ScrollCaret 1001", "ReplaceSel 1001 0 " + text};
}

// Joins the parts in the order given, so an expected sequence can mix single operations with
// groups such as ShowCurrentFile's. An empty part adds nothing.
std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The errno is printed as eight hex digits, so EMFILE, 24 on Linux, reads 0x00000018.
std::string ErrorMessage(int nErrno)
{
    char sz[128];
    snprintf(sz, sizeof sz, "啊嘞，有奇怪的错误码混进来了（Error : 0x%08x）", nErrno);
    return sz;
}

// Gives each test its own folder, recorder and worker. A test that needs a fresh record list per
// case builds a local recorder and worker instead, since a recorder keeps adding to its list.
class HashWorkerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X characters in place with the name it
        // picked.
        char szTemplate[] = "/tmp/kelomd5-test-XXXXXX";
        ASSERT_NE(mkdtemp(szTemplate), nullptr);
        m_root = szTemplate;
    }

    void TearDown() override
    {
        // Abandon has to come before join, which blocks until HashWorkerProc returns. The folder
        // is removed only after that, so no worker thread is still reading in it. Tests that call
        // HashPath directly start no thread, hence the joinable check.
        m_pWorker->Abandon();
        if (m_thread.joinable())
            m_thread.join();
        // rm walks relative to descriptors, so it also clears the deep trees.
        std::system(("rm -rf '" + m_root + "'").c_str());
    }

    std::string PathOf(const std::string& relative) const { return m_root + "/" + relative; }

    // Replaces a file that exists already; the parent folder must be there. A failed ASSERT leaves
    // just this helper, which must return void for that, and marks the test as failed.
    void Write(const std::string& relative, const std::string& data) const
    {
        FILE* pFile = fopen(PathOf(relative).c_str(), "wb");
        ASSERT_NE(pFile, nullptr) << relative;
        ASSERT_EQ(fwrite(data.data(), 1, data.size(), pFile), data.size());
        fclose(pFile);
    }

    // Makes one level, so parents have to be made first, and a folder that exists already counts
    // as a failure.
    void MakeFolder(const std::string& relative) const
    {
        ASSERT_EQ(mkdir(PathOf(relative).c_str(), 0755), 0) << relative;
    }

    // The thread gets its own copy of the shared_ptr and so keeps the worker alive while it runs.
    // Call it at most once per test: assigning to a std::thread that is still joinable ends the
    // process.
    void StartWorker() { m_thread = std::thread(HashWorkerProc, m_pWorker); }

    // Waits until the pane holds nLines lines, or a minute has passed.
    void WaitForLines(size_t nLines)
    {
        m_pOps->WaitFor(
            [&](const std::vector<Record>& records)
            {
                // A result line is written by one ReplaceSel on the result pane, so counting those
                // records counts lines. Running out of time raises no failure here; the caller's
                // comparison of the lines shows it.
                return size_t(std::count_if(records.begin(), records.end(),
                                            [](const Record& r) {
                                                return r.op.kind == WindowOp::ReplaceSel &&
                                                       r.op.nID == IDC_RESULT_EDIT;
                                            })) >= nLines;
            });
    }

    std::vector<std::string> PaneLines() const
    {
        std::vector<std::string> lines;
        std::string text = m_pOps->Text(IDC_RESULT_EDIT);
        // Each piece keeps its CR LF and so compares directly with ResultLine. A lone LF inside a
        // file name does not split a line, and text after the last CR LF is left out.
        for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
             start = end + 2)
            lines.push_back(text.substr(start, end + 2 - start));
        return lines;
    }

    std::string m_root;
    std::shared_ptr<RecordingOps> m_pOps = std::make_shared<RecordingOps>();
    // Built from m_pOps, so it must stay declared after it: members are initialized in declaration
    // order.
    std::shared_ptr<CHashWorker> m_pWorker = std::make_shared<CHashWorker>(m_pOps);
    std::thread m_thread;
};

// Pins the complete operation sequence for one file, at sizes around the steps of the progress
// bar.
TEST_F(HashWorkerTest, OneFileReportsInTheFixedOrder)
{
    struct Case
    {
        size_t nSize;
        int nRangeMax;
        // Positions sent between the bar's reset to 0 before the read and its reset to 0 after it.
        std::vector<std::string> progressDuringRead;
    };
    // The range is the size divided by 4 MiB, rounded down, while the position moves on after
    // every 64 chunks of 64 KiB. (4 << 20) + 1 bytes make 65 chunks, so one step; (8 << 20) - 1
    // bytes make 128 chunks, so two steps against a range of 1.
    const Case kCases[] = {
        {0, 0, {}},
        {4 << 20, 1, {"SetPos 1004 1"}},
        {(4 << 20) + 1, 1, {"SetPos 1004 1"}},
        // 128 chunks, the last one short: the bar is sent past its range and keeps to it itself
        {(8 << 20) - 1, 1, {"SetPos 1004 1", "SetPos 1004 2"}},
    };
    for (const Case& c : kCases)
    {
        auto pOps = std::make_shared<RecordingOps>();
        CHashWorker worker(pOps);
        std::string name = "file-" + std::to_string(c.nSize) + ".bin";
        std::string data = Pattern(c.nSize);
        Write(name, data);

        worker.HashPath(PathOf(name).c_str());

        std::vector<Record> records = pOps->Records();
        // An empty file runs through the same sequence: its two SetPos 0 operations simply follow
        // each other, and it still gets a result line.
        std::vector<std::string> expected = Concat({
            {"SetScrollPos 1001 0 0"},
            ShowCurrentFile(PathOf(name)),
            {"SetRange 1004 0 " + std::to_string(c.nRangeMax), "SetPos 1004 0"},
            c.progressDuringRead,
            {"SetPos 1004 0", "ExSetSel 1000 -1 -1", "ReplaceSel 1000 0 " + ResultLine(data, name)},
            // The dialog is told of the line after it and before the status text.
            {ResultShown(data, PathOf(name))},
            ShowCurrentFile(kStatus),
        });
        EXPECT_EQ(Describe(records), expected) << c.nSize;
        EXPECT_EQ(pOps->Text(IDC_RESULT_EDIT), ResultLine(data, name));
        EXPECT_EQ(pOps->Text(IDC_CURRENT_FILE), kStatus);
    }
}

// The queue works last in, first out, but a folder that has been started is finished before the
// next path is taken.
TEST_F(HashWorkerTest, PathsAreHashedNewestFirstAndAJobRunsToItsEnd)
{
    Write("first.txt", "1");
    Write("second.txt", "22");
    MakeFolder("tree");
    MakeFolder("tree/sub");
    Write("tree/sub/deep.txt", "333");
    Write("late.txt", "4444");

    // All three are queued before the thread starts, so the order of hashing does not depend on
    // timing.
    m_pWorker->EnqueuePath(PathOf("first.txt").c_str());
    m_pWorker->EnqueuePath(PathOf("second.txt").c_str());
    m_pWorker->EnqueuePath(PathOf("tree").c_str());
    // Queued while the tree is being hashed: after the tree, before the older paths.
    bool bQueued = false;
    m_pOps->OnRecord(
        [&](const Record& r)
        {
            // The flag makes the hook queue late.txt once. It fires when the tree's one file is
            // shown, which proves that the tree is in progress at that moment.
            if (!bQueued && r.op.kind == WindowOp::ReplaceSel && r.op.nID == IDC_CURRENT_FILE &&
                r.op.text == PathOf("tree/sub/deep.txt"))
            {
                bQueued = true;
                m_pWorker->EnqueuePath(PathOf("late.txt").c_str());
            }
        });
    StartWorker();
    WaitForLines(4);

    // The tree was queued last and goes first; late.txt, queued during it, is by then the newest;
    // second.txt and first.txt follow in reverse order of queueing.
    EXPECT_EQ(PaneLines(), (std::vector<std::string>{
                               ResultLine("333", "deep.txt"), ResultLine("4444", "late.txt"),
                               ResultLine("22", "second.txt"), ResultLine("1", "first.txt")}));
}

// A path with no file to hash must leave no trace at all, not even the scroll reset or the final
// status text. A missing path given directly is silent too, unlike a file that disappears after it
// was listed.
TEST_F(HashWorkerTest, NothingToHashShowsNothing)
{
    MakeFolder("empty");
    MakeFolder("nested");
    MakeFolder("nested/empty");
    // Opening a FIFO to read normally blocks until a writer appears, so a worker that tried to
    // hash this one could hang the test.
    ASSERT_EQ(mkfifo(PathOf("fifo").c_str(), 0644), 0);
    ASSERT_EQ(symlink("nowhere", PathOf("broken").c_str()), 0);
    for (const std::string& path : {PathOf("empty"), PathOf("nested"), PathOf("missing"),
                                    PathOf("fifo"), PathOf("broken"), std::string()})
    {
        m_pWorker->HashPath(path.c_str());
        // The recorder is shared by all the paths, so the list has to stay empty throughout; the
        // path printed with the first failure is the one that broke it.
        EXPECT_EQ(Describe(m_pOps->Records()), std::vector<std::string>{}) << path;
    }
}

// Inside a folder, regular files and links to files are hashed; FIFOs, sockets and links to
// folders are passed over without a message.
TEST_F(HashWorkerTest, WalkListsFilesAndFoldersOnly)
{
    MakeFolder("walk");
    MakeFolder("walk/sub");
    Write("walk/a.txt", "a");
    Write("walk/sub/b.txt", "bb");
    ASSERT_EQ(mkfifo(PathOf("walk/fifo").c_str(), 0644), 0);
    int nSocket = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string socketPath = PathOf("walk/socket");
    // Strictly less, so that a terminating zero from the zeroed address remains after the copied
    // path.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(bind(nSocket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Resolves to walk itself. A walk that followed it would list a.txt again and could go round
    // without end.
    ASSERT_EQ(symlink("..", PathOf("walk/sub/loop").c_str()), 0);
    ASSERT_EQ(symlink("a.txt", PathOf("walk/link-to-a").c_str()), 0);

    m_pWorker->HashPath(PathOf("walk").c_str());
    close(nSocket);

    std::vector<std::string> lines = PaneLines();
    // The file system decides the order of entries, so both sides are sorted before they are
    // compared.
    std::sort(lines.begin(), lines.end());
    std::vector<std::string> expected = {ResultLine("a", "a.txt"), ResultLine("a", "link-to-a"),
                                         ResultLine("bb", "b.txt")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(m_pOps->MessageBoxCount(), 0u);
}

// A folder link that is the path handed in is followed, although the walk skips such links when it
// meets them inside a folder. A file link is reported under the link's own name, not its target's.
TEST_F(HashWorkerTest, LinkGivenDirectlyIsFollowed)
{
    MakeFolder("real");
    Write("real/x.txt", "x");
    ASSERT_EQ(symlink(PathOf("real").c_str(), PathOf("folder-link").c_str()), 0);
    ASSERT_EQ(symlink(PathOf("real/x.txt").c_str(), PathOf("file-link").c_str()), 0);

    m_pWorker->HashPath(PathOf("folder-link").c_str());
    m_pWorker->HashPath(PathOf("file-link").c_str());

    EXPECT_EQ(PaneLines(),
              (std::vector<std::string>{ResultLine("x", "x.txt"), ResultLine("x", "file-link")}));
}

TEST_F(HashWorkerTest, NamesReachTheResultByteForByte)
{
    // Wildcards, quotes, backslashes, a line feed and bytes that are not valid UTF-8 must pass
    // through unchanged, with no globbing, escaping or conversion on the way.
    const std::string kNames[] = {"star*",     "back\\slash",        "quote\"d", "with space",
                                  "new\nline", "\xff\xfe not utf-8", "*.*",      "中文名.txt"};
    MakeFolder("names");
    std::vector<std::string> expected;
    for (const std::string& name : kNames)
    {
        // Each file holds its own name, so every digest differs and a result line that pairs a
        // name with another file's digest would not match.
        Write("names/" + name, name);
        expected.push_back(ResultLine(name, name));
    }
    m_pWorker->HashPath(PathOf("names").c_str());

    std::vector<std::string> lines = PaneLines();
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
}

TEST_F(HashWorkerTest, ReadErrorIsReportedNotShownAsAResult)
{
    // /proc/self/mem opens, then fails its first read with EIO.
    m_pWorker->HashPath("/proc/self/mem");

    // The file is shown and the bar is set up and reset, but nothing is written to the result pane
    // and no ResultShown notice is sent. The message box comes last, after the status text. The
    // file reports size 0, hence the range of 0.
    EXPECT_EQ(Describe(m_pOps->Records()),
              Concat({{"SetScrollPos 1001 0 0"},
                      ShowCurrentFile("/proc/self/mem"),
                      {"SetRange 1004 0 0", "SetPos 1004 0", "SetPos 1004 0"},
                      ShowCurrentFile(kStatus),
                      {"MessageBox 0 type 0 caption none " + ErrorMessage(EIO)}}));
}

// Two files fail in different ways, and every other file, including the one in the sub-folder,
// must still get its line. Each failure yields one message box.
TEST_F(HashWorkerTest, AFailedFileDoesNotEndItsFolder)
{
    // Entries come in the file system's order; whichever file comes first fails,
    // one by vanishing before it is opened, the other by a failing read.
    MakeFolder("mixed");
    MakeFolder("mixed/sub");
    Write("mixed/sub/in-sub.txt", "s");
    // Also the hook's list of candidates: it leaves out the unreadable link and the file below
    // sub, so the file that vanishes is always one of these four.
    std::set<std::string> names = {"one", "two", "three", "four"};
    for (const std::string& name : names)
        Write("mixed/" + name, name);
    ASSERT_EQ(symlink("/proc/self/mem", PathOf("mixed/unreadable").c_str()), 0);
    // A file is swapped when it is shown: the walk with files in flight has read
    // it by then (the reader's own tests swap files before they are opened).
    m_pWorker->SetReading(CHashWorker::kOneFileAtATime);

    std::string vanished;
    m_pOps->OnRecord(
        [&](const Record& r)
        {
            std::string prefix = PathOf("mixed/");
            // An empty vanished means that nothing has been removed yet. rfind with position 0 can
            // match only at the start, so it serves as a prefix test.
            if (vanished.empty() && r.op.kind == WindowOp::ReplaceSel &&
                r.op.nID == IDC_CURRENT_FILE && r.op.text.rfind(prefix, 0) == 0 &&
                names.count(r.op.text.substr(prefix.size())))
            {
                vanished = r.op.text.substr(prefix.size());
                unlink(r.op.text.c_str());
            }
        });
    m_pWorker->HashPath(PathOf("mixed").c_str());

    // Guards the test itself: if the hook had not fired, the expectations below would describe a
    // case that never happened.
    ASSERT_FALSE(vanished.empty());
    std::vector<std::string> expected = {ResultLine("s", "in-sub.txt")};
    for (const std::string& name : names)
        if (name != vanished)
            expected.push_back(ResultLine(name, name));
    std::vector<std::string> lines = PaneLines();
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);

    std::vector<std::string> boxes;
    for (const Record& r : m_pOps->Records())
        if (r.op.kind == WindowOp::MessageBox)
            boxes.push_back(r.op.text);
    std::sort(boxes.begin(), boxes.end());
    // Already in sorted order: the messages differ only in their digits, and on Linux ENOENT is 2
    // and EIO is 5.
    EXPECT_EQ(boxes, (std::vector<std::string>{ErrorMessage(ENOENT), ErrorMessage(EIO)}));
}

// Whatever replaces a listed file must be noticed when it is opened. A FIFO or a device is
// reported as ENOENT, a folder as EISDIR, and the file beside it is still hashed.
TEST_F(HashWorkerTest, AFileSwappedAfterListingIsReportedNotHashed)
{
    // A FIFO or /dev/null read as the file would give the empty file's digest.
    const std::pair<std::string, int> kinds[] = {
        {"fifo", ENOENT}, {"link to /dev/null", ENOENT}, {"folder", EISDIR}};
    int nCase = 0;
    for (const auto& [kind, nErrno] : kinds)
    {
        SCOPED_TRACE(kind);
        auto pOps = std::make_shared<RecordingOps>();
        CHashWorker worker(pOps);
        // Swapped when shown: see AFailedFileDoesNotEndItsFolder.
        worker.SetReading(CHashWorker::kOneFileAtATime);
        std::string folder = "swap" + std::to_string(nCase++);
        MakeFolder(folder);
        Write(folder + "/victim", "v");
        Write(folder + "/other", "o");
        std::string victim = PathOf(folder + "/victim");
        // kind is copied by an init-capture because C++17 lambdas cannot capture a structured
        // binding by name.
        pOps->OnRecord(
            [&, kind = kind](const Record& r)
            {
                if (r.op.kind != WindowOp::ReplaceSel || r.op.nID != IDC_CURRENT_FILE ||
                    r.op.text != victim)
                    return;
                // The old file goes first, since mkfifo, mkdir and symlink all fail on a name that
                // exists.
                unlink(victim.c_str());
                if (kind == "fifo")
                    mkfifo(victim.c_str(), 0644);
                else if (kind == "folder")
                    mkdir(victim.c_str(), 0755);
                else
                    symlink("/dev/null", victim.c_str());
            });

        worker.HashPath(PathOf(folder).c_str());

        // The other file's line must be the only one, whichever of the two the folder lists first.
        EXPECT_EQ(pOps->Text(IDC_RESULT_EDIT), ResultLine("o", "other"));
        std::vector<std::string> boxes;
        for (const Record& r : pOps->Records())
            if (r.op.kind == WindowOp::MessageBox)
                boxes.push_back(r.op.text);
        EXPECT_EQ(boxes, std::vector<std::string>{ErrorMessage(nErrno)});
    }
}

// Runs fn on a thread with a small stack: a walk that spent stack per level
// would overflow it long before 10,000 levels.
void RunOnSmallStack(std::function<void()> fn)
{
    // 512 KiB over 10,000 levels leaves about 52 bytes a level, too little for a call frame with
    // any real state. fn is passed by address, which is valid because the join comes before this
    // function returns.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 512 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attr,
                  [](void* p) -> void*
                  {
                      (*static_cast<std::function<void()>*>(p))();
                      return nullptr;
                  },
                  &fn),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// The walk must neither recurse nor open the file by its full path, yet it has to show that path
// in full.
TEST_F(HashWorkerTest, TenThousandLevelsDeep)
{
    const int kDepth = 10000;
    MakeFolder("deep");
    // Built relative to descriptors: the full paths are far beyond PATH_MAX.
    int fd = open(PathOf("deep").c_str(), O_DIRECTORY | O_RDONLY);
    ASSERT_GE(fd, 0);
    // Each parent is closed once its child is open, so building the tree takes two descriptors at
    // a time, however deep it gets.
    for (int i = 0; i < kDepth; ++i)
    {
        ASSERT_EQ(mkdirat(fd, "d", 0755), 0) << i;
        int fdSub = openat(fd, "d", O_DIRECTORY | O_RDONLY);
        close(fd);
        ASSERT_GE(fdSub, 0) << i;
        fd = fdSub;
    }
    int fdFile = openat(fd, "bottom.txt", O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(write(fdFile, "bottom", 6), 6);
    close(fdFile);
    close(fd);

    RunOnSmallStack([&] { m_pWorker->HashPath(PathOf("deep").c_str()); });

    EXPECT_EQ(PaneLines(), std::vector<std::string>{ResultLine("bottom", "bottom.txt")});
    // About 20,000 characters long, against a PATH_MAX of 4096 on Linux. It is only compared as
    // text and never handed to a system call.
    std::string deepPath = PathOf("deep");
    for (int i = 0; i < kDepth; ++i)
        deepPath += "/d";
    deepPath += "/bottom.txt";
    // Folders passed on the way down are not shown: the pane gets the one file and then the
    // status.
    std::vector<std::string> shown;
    for (const Record& r : m_pOps->Records())
        if (r.op.kind == WindowOp::ReplaceSel && r.op.nID == IDC_CURRENT_FILE)
            shown.push_back(r.op.text);
    EXPECT_EQ(shown, (std::vector<std::string>{deepPath, kStatus}));
}

// Every operation of a walk of pszPath, one per line, by a worker of its own.
std::string WalkRecords(const std::string& path)
{
    // A new recorder each time makes two walks comparable as whole strings, with nothing left over
    // from an earlier walk.
    auto pOps = std::make_shared<RecordingOps>();
    CHashWorker worker(pOps);
    worker.HashPath(path.c_str());
    std::string all;
    for (const std::string& line : Describe(pOps->Records()))
        all += line + "\n";
    return all;
}

// The result lines that WalkRecords' text shows.
std::set<std::string> ResultLines(const std::string& records)
{
    const std::string kPrefix = "ReplaceSel 1000 0 ";
    std::set<std::string> lines;
    // The text of a result record ends in CR LF and WalkRecords adds another LF. The first LF
    // found is the line's own, and end + 1 keeps it, so the entry equals ResultLine's text. The
    // next round then starts at the added LF, sees an empty line and skips it.
    for (size_t start = 0, end; (end = records.find('\n', start)) != std::string::npos;
         start = end + 1)
    {
        // A result line's own CR LF ends its record.
        if (records.compare(start, kPrefix.size(), kPrefix) == 0)
            lines.insert(records.substr(start + kPrefix.size(), end + 1 - start - kPrefix.size()));
    }
    return lines;
}

std::string FirstDifference(const std::string& a, const std::string& b)
{
    // std::mismatch reads as much of b as its range in a covers, so that range is cut to the
    // shorter text.
    size_t n = std::mismatch(a.begin(), a.begin() + std::min(a.size(), b.size()), b.begin()).first -
               a.begin();
    size_t nLine = a.rfind('\n', n);
    nLine = nLine == std::string::npos ? 0 : nLine + 1;
    return "first difference: \"" + a.substr(nLine, 200) + "\" against \"" + b.substr(nLine, 200) +
           "\"";
}

// With a limit of 64 descriptors and 201 nested folders, the walk cannot keep one open per level.
// It has to give some up and still resume those folders where it left off.
TEST_F(HashWorkerTest, DeepTreeUnderALowDescriptorLimitLosesNothing)
{
    // Levels whose file or side folder the file system lists after "d" are
    // needed again once everything below them is done.
    constexpr int kDepth = 200;
    std::string relative = "deep";
    std::set<std::string> expected;
    // Levels 0 to 200 give 201 files, and the side folders at 0, 25 and so on to 200 add 9 more,
    // so 210 distinct lines are expected.
    for (int i = 0; i <= kDepth; ++i)
    {
        MakeFolder(relative);
        std::string name = "f" + std::to_string(i);
        Write(relative + "/" + name, name);
        expected.insert(ResultLine(name, name));
        if (i % 25 == 0)
        {
            MakeFolder(relative + "/side");
            Write(relative + "/side/s" + std::to_string(i), "s");
            expected.insert(ResultLine("s", "s" + std::to_string(i)));
        }
        relative += "/d";
    }

    // The reference run, made without the limit over the same unchanged tree.
    std::string unlimited = WalkRecords(PathOf("deep"));
    std::string limited = RunWithDescriptors(64, -1, [&] { return WalkRecords(PathOf("deep")); });

    std::set<std::string> lines = ResultLines(limited);
    std::vector<std::string> missing;
    std::set_difference(expected.begin(), expected.end(), lines.begin(), lines.end(),
                        std::back_inserter(missing));
    // front() is reached only when the check fails, and so only when missing has an entry: the
    // streamed message is not evaluated on success.
    EXPECT_EQ(missing.size(), 0u) << lines.size() << " of " << expected.size()
                                  << " files listed; the first missing: " << missing.front();
    // With nothing missing, equal sizes also rule out lines that were not expected.
    EXPECT_EQ(lines.size(), expected.size());
    EXPECT_EQ(limited.find("MessageBox"), std::string::npos);
    // Not only the same lines: the same operations in the same order.
    EXPECT_TRUE(limited == unlimited) << FirstDifference(limited, unlimited);
}

// Each folder or file that cannot be opened for lack of descriptors must appear with its path and
// an EMFILE message. The walk may not pass over it as if it were empty.
TEST_F(HashWorkerTest, DescriptorsRunningOutAreReportedNotDropped)
{
    MakeFolder("top");
    Write("top/a", "a");
    std::string relative = "top";
    for (int i = 0; i < 5; ++i)
    {
        relative += "/sub";
        MakeFolder(relative);
        Write(relative + "/b" + std::to_string(i), "b");
    }
    const std::string kBox = "MessageBox 0 type 0 caption none " + ErrorMessage(EMFILE);
    auto count = [](const std::string& text, const std::string& what)
    {
        size_t n = 0;
        // Moves on by the length of the match, so overlapping occurrences would count once.
        for (size_t pos = 0; (pos = text.find(what, pos)) != std::string::npos; pos += what.size())
            ++n;
        return n;
    };

    // First with descriptors to spare: this also fills the sanitizer's cache of
    // checked types, whose checking would otherwise need descriptors of its own.
    std::string unlimited = WalkRecords(PathOf("top"));

    // Not one descriptor: the folder itself is reported.
    std::string none = RunWithDescriptors(64, 0, [&] { return WalkRecords(PathOf("top")); });
    // The folder's own path is shown where a file's would be, with no bar operations, and the box
    // again follows the status text.
    EXPECT_EQ(none, "SetScrollPos 1001 0 0\n"
                    "SetSel 1001 0 -1\nScrollCaret 1001\nReplaceSel 1001 0 " +
                        PathOf("top") +
                        "\n"
                        "SetSel 1001 0 -1\nScrollCaret 1001\nReplaceSel 1001 0 " +
                        kStatus + "\n" + kBox + "\n");

    // One, which the folder's listing takes: its file and its sub-folder are reported.
    std::string one = RunWithDescriptors(64, 1, [&] { return WalkRecords(PathOf("top")); });
    // One box for top/a and one for top/sub. The levels below top/sub were never listed, so they
    // add none.
    EXPECT_EQ(count(one, kBox), 2u) << one;
    EXPECT_EQ(count(one, "ReplaceSel 1001 0 " + PathOf("top/a") + "\n"), 1u) << one;
    // The line feed pins the end of the path; without it, paths below top/sub would match as well.
    EXPECT_EQ(count(one, "ReplaceSel 1001 0 " + PathOf("top/sub") + "\n"), 1u) << one;
    EXPECT_EQ(count(one, "ReplaceSel 1000 0 "), 0u) << one;

    // Three are enough for the walk's start, one level and a file, at any depth.
    std::string three = RunWithDescriptors(64, 3, [&] { return WalkRecords(PathOf("top")); });
    // Equal to the unrestricted run operation for operation, so getting by on three descriptors
    // changes neither the order nor the output.
    EXPECT_EQ(three, unlimited);
    // The file a and b0 to b4 make six lines.
    EXPECT_EQ(count(three, "ReplaceSel 1000 0 "), 6u) << three;
}
} // namespace

#include "framework/controls.h"
#include "framework/recording/recording_ops.h"
#include "framework/window_channel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Record = RecordingOps::Record;

const int kResult = 1000;      // a rich edit
const int kCurrentFile = 1001; // an edit
const int kProgress = 1004;
const int kTextIds[] = {kResult, kCurrentFile};

// Gives a call that ought to be waiting time to return if it wrongly would. A
// right implementation passes however long this takes; it only makes a wrong one
// likelier to show.
void Settle()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// A progress bar as PBM_SETRANGE and PBM_SETPOS leave it: both clamp the position.
std::string ProgressOf(const std::vector<Record>& records, int nID)
{
    long nLower = 0, nUpper = 100, nPos = 0;
    for (const Record& r : records)
    {
        if (r.op.nID != nID)
            continue;
        if (r.op.kind == WindowOp::SetRange)
        {
            nLower = r.op.nFirst;
            nUpper = r.op.nSecond;
        }
        else if (r.op.kind == WindowOp::SetPos)
        {
            nPos = r.op.nFirst;
        }
        nPos = std::clamp(nPos, nLower, nUpper);
    }
    return "progress " + std::to_string(nLower) + ".." + std::to_string(nUpper) + " at " +
           std::to_string(nPos);
}

// What a user could see of the controls: each text with its selection marked.
std::vector<std::string> Snapshot(const RecordingOps& controls)
{
    std::vector<std::string> lines;
    for (int nID : kTextIds)
    {
        std::string text = controls.Text(nID);
        auto [nStart, nEnd] = controls.Selection(nID);
        lines.push_back(text.insert(nEnd, "]").insert(nStart, "["));
    }
    lines.push_back(ProgressOf(controls.Records(), kProgress));
    return lines;
}

// The worker's own patterns mixed with what it never does, so that a rule that
// only holds for the worker's patterns shows.
std::vector<WindowOp> RandomOps(std::mt19937& rng, size_t nCount, bool bBoxes)
{
    auto pick = [&](int nLow, int nHigh)
    { return std::uniform_int_distribution(nLow, nHigh)(rng); };
    auto word = [&]
    {
        std::string text;
        for (int n = pick(0, 3); n > 0; --n)
            text += "xyz"[pick(0, 2)];
        return text;
    };
    std::vector<WindowOp> ops;
    auto add = [&](WindowOp::Kind kind, int nID, long nFirst, long nSecond, std::string text = {}) {
        ops.push_back({kind, nID, nFirst, nSecond, FALSE, std::move(text)});
    };
    auto insert = [&](int nID, BOOL bCanUndo) {
        ops.push_back({WindowOp::ReplaceSel, nID, 0, 0, bCanUndo, word()});
    };
    while (ops.size() < nCount)
    {
        int nText = kTextIds[pick(0, 1)];
        WindowOp::Kind select = pick(0, 1) ? WindowOp::SetSel : WindowOp::ExSetSel;
        switch (pick(0, 12))
        {
        case 0:
        case 1: // the whole text replaced, as the current-file field is
            add(select, nText, 0, -1);
            if (pick(0, 1))
                add(WindowOp::ScrollCaret, nText, 0, 0);
            insert(nText, FALSE);
            break;
        case 2:
        case 3: // appended to, as the result pane is
            add(select, nText, -1, -1);
            for (int n = pick(1, 2); n > 0; --n)
                insert(nText, FALSE);
            break;
        case 4: // a selection alone: everything, the end, or anything
            if (int nKind = pick(0, 2); nKind < 2)
                add(select, nText, nKind - 1, -1);
            else
                add(select, nText, pick(-1, 6), pick(-1, 6));
            break;
        case 5:
            insert(nText, pick(0, 1));
            break;
        case 6:
            add(WindowOp::ScrollCaret, nText, 0, 0);
            break;
        case 7:
            add(WindowOp::SetScrollPos, pick(0, 1) ? nText : kProgress, SB_HORZ, pick(0, 3));
            break;
        case 8:
        {
            int nLower = pick(0, 4);
            add(WindowOp::SetRange, kProgress, nLower, pick(nLower, 8));
            break;
        }
        case 9:
        case 10:
            add(WindowOp::SetPos, kProgress, pick(-2, 10), 0);
            break;
        case 11:
            add(WindowOp::AppendText, nText, 0, 0, word());
            break;
        case 12:
            if (bBoxes && pick(0, 3) == 0)
                ops.push_back({WindowOp::MessageBox, kResult, MB_OK, 0, FALSE,
                               "box " + std::to_string(ops.size())});
            break;
        }
    }
    return ops;
}

// Carries out everything queue holds on controls, box by box; a snapshot at each box.
std::vector<std::vector<std::string>> Drain(CoalescingQueue& queue, RecordingOps& controls)
{
    std::vector<std::vector<std::string>> atBoxes;
    while (!queue.Empty())
    {
        CoalescingQueue::Segment segment = queue.TakeFront();
        for (const WindowOp& op : segment.ops)
            controls.Apply(op);
        if (segment.box)
        {
            atBoxes.push_back(Snapshot(controls));
            controls.Apply(*segment.box);
        }
    }
    return atBoxes;
}

// The controls' wrappers, as the program holds them, bound to a channel.
struct Controls
{
    explicit Controls(WindowOpTarget* pOps)
    {
        dialog.Bind(pOps, 0);
        currentFile.Bind(pOps, kCurrentFile);
        progress.Bind(pOps, kProgress);
        result.Bind(pOps, kResult);
    }

    CWnd dialog;
    CEdit currentFile;
    CProgressCtrl progress;
    CRichEditCtrl result;
};

void ShowText(CEdit& field, const std::string& text)
{
    field.SetSel(0, -1);
    field.ScrollCaret();
    field.ReplaceSel(text.c_str(), FALSE);
}

std::string Digest(int nFile)
{
    char szDigest[33];
    snprintf(szDigest, sizeof szDigest, "%032x", static_cast<unsigned>(nFile));
    return szDigest;
}

// What the hashing worker does for one file, with the result line written as
// the classic three insertions, so a split between any two shows.
void ReportFile(Controls& c, int nFile)
{
    std::string name = "f" + std::to_string(nFile);
    c.currentFile.SetScrollPos(SB_HORZ, 0, TRUE);
    ShowText(c.currentFile, "/data/" + name);
    int nSteps = nFile % 3;
    c.progress.SetRange(0, nSteps);
    c.progress.SetPos(0);
    for (int nStep = 1; nStep <= nSteps; ++nStep)
        c.progress.SetPos(nStep);
    c.progress.SetPos(0);
    c.result.SetSel(-1, -1);
    c.result.ReplaceSel(Digest(nFile).c_str(), FALSE);
    c.result.ReplaceSel(("\u3000" + name).c_str(), FALSE);
    c.result.SetSel(-1, -1);
    c.result.ReplaceSel("\r\n", FALSE);
    ShowText(c.currentFile, "所有任务都已经完成");
}

std::string ResultLines(int nFiles)
{
    std::string lines;
    for (int nFile = 0; nFile < nFiles; ++nFile)
        lines += Digest(nFile) + "\u3000f" + std::to_string(nFile) + "\r\n";
    return lines;
}

// Turns a channel's calls into a list of operations, as a worker makes them.
class OpList : public WindowOpTarget
{
public:
    int Apply(const WindowOp& op) override
    {
        ops.push_back(op);
        return 0;
    }
    std::vector<WindowOp> ops;
};

TEST(CoalescingQueue, CoalescedEndsAsIfCarriedOutOneByOne)
{
    for (unsigned nSeed = 1; nSeed <= 200; ++nSeed)
    {
        SCOPED_TRACE("seed " + std::to_string(nSeed));
        std::mt19937 rng(nSeed);
        // Both start from the same state, one that no rule may take for granted.
        std::vector<WindowOp> before = RandomOps(rng, 30, false);
        std::vector<WindowOp> work = RandomOps(rng, 400, true);

        RecordingOps oneByOne;
        RecordingOps coalesced;
        for (const WindowOp& op : before)
        {
            oneByOne.Apply(op);
            coalesced.Apply(op);
        }
        CoalescingQueue eachAtOnce;
        std::vector<std::vector<std::string>> expectedAtBoxes;
        for (const WindowOp& op : work)
        {
            eachAtOnce.Add(op);
            for (auto& snapshot : Drain(eachAtOnce, oneByOne))
                expectedAtBoxes.push_back(std::move(snapshot));
        }
        CoalescingQueue allAtEnd;
        for (const WindowOp& op : work)
            allAtEnd.Add(op);

        EXPECT_EQ(Drain(allAtEnd, coalesced), expectedAtBoxes);
        EXPECT_EQ(Snapshot(coalesced), Snapshot(oneByOne));
        if (HasFailure())
            break;
    }
}

// A worker's word to the dialog after each line is kept, in order, and comes
// only once the line it follows is in the pane, boxes or not in between.
TEST(CoalescingQueue, NotificationsFollowTheTextQueuedBeforeThem)
{
    OpList worker;
    Controls c(&worker);
    const int kFiles = 50;
    for (int nFile = 0; nFile < kFiles; ++nFile)
    {
        ReportFile(c, nFile);
        c.dialog.Notify(WM_APP + 1, static_cast<WPARAM>(nFile), "f" + std::to_string(nFile));
        if (nFile % 20 == 7)
            c.dialog.MessageBox("box");
    }
    CoalescingQueue queue;
    for (const WindowOp& op : worker.ops)
        queue.Add(op);

    RecordingOps window;
    std::vector<long> notified;
    while (!queue.Empty())
    {
        CoalescingQueue::Segment segment = queue.TakeFront();
        for (const WindowOp& op : segment.ops)
        {
            window.Apply(op);
            if (op.kind != WindowOp::Notify)
                continue;
            notified.push_back(op.nSecond);
            EXPECT_NE(window.Text(kResult).find("\u3000" + op.text + "\r\n"), std::string::npos)
                << op.text;
        }
        if (segment.box)
            window.Apply(*segment.box);
    }
    std::vector<long> expected(kFiles);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(notified, expected);
}

// The user selects in the pane and the field, and copies, between any two of a
// worker's operations: every result line still lands whole at the end, in
// order, and the user's selection stays where the user put it.
TEST(CoalescingQueue, TheUsersSelectionsBetweenAnyTwoStepsLoseNothing)
{
    const int kFiles = 40;
    OpList worker;
    Controls steps(&worker);
    for (int nFile = 0; nFile < kFiles; ++nFile)
        ReportFile(steps, nFile);

    for (const char* pszUser : {"selects", "copies"})
    {
        SCOPED_TRACE(pszUser);
        const bool bCopies = pszUser[0] == 'c';
        std::mt19937 rng(7);
        RecordingOps controls;
        CoalescingQueue queue;
        std::vector<std::string> copies;
        for (const WindowOp& op : worker.ops)
        {
            queue.Add(op);
            Drain(queue, controls);
            for (int nID : kTextIds)
            {
                const long nLength = static_cast<long>(controls.Text(nID).size());
                long nFrom = std::uniform_int_distribution<long>(0, nLength)(rng);
                long nTo = std::uniform_int_distribution<long>(0, nLength)(rng);
                controls.Apply({WindowOp::ExSetSel, nID, nFrom, nTo});
            }
            if (bCopies)
            {
                // Copy with nothing selected takes everything, then leaves the caret at the end.
                controls.Apply({WindowOp::ExSetSel, kResult, 0, -1});
                copies.push_back(controls.Text(kResult));
                controls.Apply({WindowOp::ExSetSel, kResult, -1, -1});
            }
        }
        const auto userSelection = controls.Selection(kResult);
        queue.Add({WindowOp::ExSetSel, kResult, -1, -1});
        queue.Add({WindowOp::ReplaceSel, kResult, 0, 0, FALSE, "last\r\n"});
        Drain(queue, controls);

        EXPECT_EQ(controls.Text(kResult), ResultLines(kFiles) + "last\r\n");
        EXPECT_EQ(controls.Selection(kResult), userSelection);
        EXPECT_EQ(controls.Text(kCurrentFile), "所有任务都已经完成");
        for (size_t i = 1; i < copies.size(); ++i)
            ASSERT_EQ(copies[i].compare(0, copies[i - 1].size(), copies[i - 1]), 0)
                << "copy " << i << " is not what the pane held before, and more";
    }
}

TEST(FramePacer, AtMostOnceAFrameAndLongerAfterACostlyPass)
{
    struct Case
    {
        long long nCost;
        long long nFrame;
    };
    // clang-format off
    const Case kCases[] = {{0, 16}, {8, 16}, {9, 18}, {30, 60}, {50, 100}, {400, 100}};
    // clang-format on
    const long long t0 = 1000;
    FramePacer pacer;
    EXPECT_EQ(pacer.Wait(t0), 0);
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.nCost);
        pacer.Started(t0);
        EXPECT_EQ(pacer.Wait(t0), 16) << "during the pass";
        pacer.Ended(t0, t0 + c.nCost);
        EXPECT_EQ(pacer.Wait(t0 + 1), c.nFrame - 1);
        EXPECT_EQ(pacer.Wait(t0 + c.nFrame), 0);
    }
}

// The window side: recorded controls behind a WindowChannel, and a message loop cut
// down to "ApplyPending when woken" on the thread that attached.
class TestWindow : public WindowThread
{
public:
    RecordingOps direct;
    WindowChannel ops;
    Controls controls{&ops};

    // The calling thread becomes the window thread.
    void Attach() { ops.Attach(&direct, this); }

    void Post(std::function<void()>) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ++m_nWakes;
        m_changed.notify_all();
    }
    void StartTimer(int, std::function<void()>) override {}

    int Wakes()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_nWakes;
    }

    void WaitForWakes(int nWakes)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [&] { return m_nWakes >= nWakes; });
    }

    // Runs fnWork on a worker thread, carrying out what it queues as it goes,
    // until it has returned and everything is carried out.
    void RunWorker(const std::function<void()>& fnWork)
    {
        int nSeen = Wakes();
        bool bDone = false;
        std::thread worker(
            [&]
            {
                fnWork();
                std::lock_guard<std::mutex> lock(m_lock);
                bDone = true;
                m_changed.notify_all();
            });
        for (bool bLast = false; !bLast;)
        {
            {
                std::unique_lock<std::mutex> lock(m_lock);
                m_changed.wait(lock, [&] { return m_nWakes != nSeen || bDone; });
                nSeen = m_nWakes;
                bLast = bDone;
            }
            ops.ApplyPending();
        }
        worker.join();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_nWakes = 0;
};

TEST(WindowChannelCoalescing, ThousandsOfFilesReachTheControlsAsAHandfulOfOperations)
{
    // As many as the queue takes before it holds the worker back.
    const int kFiles = 4000;
    TestWindow window;
    window.Attach();
    window.ops.Open();
    std::thread(
        [&]
        {
            for (int nFile = 0; nFile < kFiles; ++nFile)
                ReportFile(window.controls, nFile);
        })
        .join();
    EXPECT_EQ(window.Wakes(), 1);
    window.ops.ApplyPending();

    EXPECT_LT(window.direct.Records().size(), 10u);
    EXPECT_EQ(window.direct.Text(kResult), ResultLines(kFiles));
    EXPECT_EQ(window.direct.Text(kCurrentFile), "所有任务都已经完成");
    EXPECT_EQ(ProgressOf(window.direct.Records(), kProgress), "progress 0..0 at 0");
}

// A handler on the window thread sees its controls in one state: its calls go
// straight through, and nothing another thread queued comes in between.
TEST(WindowChannelOrder, WindowThreadCallsGoStraightThroughAndQueuedOnesWait)
{
    TestWindow window;
    window.direct.SetMessageBoxResult(IDCANCEL);
    window.Attach();
    window.controls.result.ReplaceSel("init"); // before Open too
    window.ops.Open();
    std::thread(
        [&]
        {
            window.controls.result.ReplaceSel("a");
            window.controls.progress.SetPos(1);
        })
        .join();
    window.controls.result.ReplaceSel("b");
    EXPECT_EQ(window.controls.dialog.MessageBox("direct"), IDCANCEL);
    EXPECT_EQ(Describe(window.direct.Records()),
              (std::vector<std::string>{"ReplaceSel 1000 0 init", "ReplaceSel 1000 0 b",
                                        "MessageBox 0 type 0 caption none direct"}));

    window.ops.ApplyPending();
    EXPECT_EQ(window.direct.Text(kResult), "initba");
    EXPECT_EQ(window.direct.Records().back().op.kind, WindowOp::SetPos);
}

TEST(WindowChannelOrder, AWorkersMessageBoxWaitsForItsAnswerAfterEverythingBefore)
{
    TestWindow window;
    window.direct.SetMessageBoxResult(IDCANCEL);
    std::atomic<bool> bReturned{false};
    std::string textAtBox;
    bool bReturnedAtBox = true;
    window.direct.OnRecord(
        [&](const Record& r)
        {
            if (r.op.kind != WindowOp::MessageBox)
                return;
            textAtBox = window.direct.Text(kResult);
            bReturnedAtBox = bReturned;
        });
    window.Attach();
    window.ops.Open();

    int nAnswer = 0;
    window.RunWorker(
        [&]
        {
            window.controls.result.SetSel(-1, -1);
            window.controls.result.ReplaceSel("before");
            nAnswer = window.controls.result.MessageBox("box", "caption", MB_OKCANCEL);
            bReturned = true;
            window.controls.result.ReplaceSel(" after");
        });

    EXPECT_EQ(textAtBox, "before");
    EXPECT_FALSE(bReturnedAtBox);
    EXPECT_EQ(nAnswer, IDCANCEL);
    EXPECT_EQ(window.direct.Text(kResult), "before after");
    std::vector<Record> records = window.direct.Records();
    auto itBox = std::find_if(records.begin(), records.end(),
                              [](const Record& r) { return r.op.kind == WindowOp::MessageBox; });
    ASSERT_NE(itBox, records.end());
    EXPECT_EQ(Describe(itBox->op), "MessageBox 1000 type 1 owner usable caption \"caption\" box");
}

// While a worker's box is up the window's message loop runs and may call in: what
// was queued after the box still comes after it, and a close stops everything.
TEST(WindowChannelOrder, CallsFromTheWindowWhileAWorkersBoxIsUp)
{
    struct Case
    {
        const char* name;
        std::function<void(TestWindow&)> fnWhileUp;
        std::string text;
        int nAnswer;
    };
    const Case cases[] = {
        {"appends", [](TestWindow& w) { w.controls.result.ReplaceSel("c"); }, "cb", IDCANCEL},
        {"applies what is queued", [](TestWindow& w) { w.ops.ApplyPending(); }, "b", IDCANCEL},
        {"closes", [](TestWindow& w) { w.ops.Close(); }, "", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestWindow window;
        window.direct.SetMessageBoxResult(IDCANCEL);
        window.direct.OnRecord(
            [&](const Record& r)
            {
                if (r.op.kind == WindowOp::MessageBox)
                    c.fnWhileUp(window);
            });
        window.Attach();
        window.ops.Open();

        int nAnswer = -1;
        std::thread boxer([&] { nAnswer = window.controls.dialog.MessageBox("box"); });
        window.WaitForWakes(1); // the box is queued
        std::thread(
            [&]
            {
                window.controls.result.SetSel(-1, -1);
                window.controls.result.ReplaceSel("b");
            })
            .join();
        window.ops.ApplyPending();
        boxer.join();

        EXPECT_EQ(window.direct.Text(kResult), c.text);
        EXPECT_EQ(nAnswer, c.nAnswer);
    }
}

// Replies from two threads at once, each appending numbered lines: none is lost
// and each thread's stay in its order.
TEST(WindowChannelOrder, TwoWorkersAtOnceKeepEachOnesOrder)
{
    const int kLines = 2000;
    TestWindow window;
    window.Attach();
    window.ops.Open();
    auto fnAppend = [&](char tag)
    {
        for (int nLine = 0; nLine < kLines; ++nLine)
        {
            window.controls.result.SetSel(-1, -1);
            window.controls.result.ReplaceSel((tag + std::to_string(nLine) + "\n").c_str());
            if (nLine % 500 == 0)
                window.controls.dialog.MessageBox("box");
        }
    };
    window.RunWorker(
        [&]
        {
            std::thread other(fnAppend, 'b');
            fnAppend('a');
            other.join();
        });

    std::string text = window.direct.Text(kResult);
    int nNext[2] = {0, 0};
    for (size_t nStart = 0, nEnd; (nEnd = text.find('\n', nStart)) != std::string::npos;
         nStart = nEnd + 1)
    {
        int& n = nNext[text[nStart] == 'b'];
        EXPECT_EQ(text.substr(nStart + 1, nEnd - nStart - 1), std::to_string(n));
        ++n;
    }
    EXPECT_EQ(nNext[0], kLines);
    EXPECT_EQ(nNext[1], kLines);
}

TEST(WindowChannelWaiting, AWorkersCallWaitsForOpen)
{
    TestWindow window;
    window.Attach();
    std::atomic<bool> bReturned{false};
    std::thread worker(
        [&]
        {
            window.controls.result.ReplaceSel("w");
            bReturned = true;
        });
    Settle();
    window.ops.ApplyPending();
    EXPECT_FALSE(bReturned);
    EXPECT_TRUE(window.direct.Records().empty());

    window.ops.Open();
    worker.join();
    window.ops.ApplyPending();
    EXPECT_EQ(window.direct.Text(kResult), "w");
}

TEST(WindowChannelWaiting, AWorkerFarAheadWaitsUntilTheWindowHasCaughtUp)
{
    TestWindow window;
    window.Attach();
    window.ops.Open();
    const std::string big(WindowChannel::kMaxPendingBytes + 1, 'x');
    std::atomic<bool> bReturned{false};
    std::thread worker(
        [&]
        {
            window.controls.result.SetSel(-1, -1);
            window.controls.result.ReplaceSel(big.c_str());
            bReturned = true;
            window.controls.result.ReplaceSel("!");
        });
    window.WaitForWakes(1);
    Settle();
    EXPECT_FALSE(bReturned);

    // On a loaded machine the worker may queue the big text only after a pass.
    while (!bReturned)
    {
        window.ops.ApplyPending();
        Settle();
    }
    worker.join();
    window.ops.ApplyPending();
    EXPECT_EQ(window.direct.Text(kResult), big + "!");
}

TEST(WindowChannelClose, CloseLetsEveryWaitingWorkerGo)
{
    struct Case
    {
        const char* name;
        bool bOpen;
        std::function<int(Controls&)> fnWork;
    };
    const std::string big(WindowChannel::kMaxPendingBytes + 1, 'x');
    const Case cases[] = {
        {"waiting for Open", false,
         [](Controls& c)
         {
             c.result.ReplaceSel("w");
             return c.dialog.MessageBox("box");
         }},
        {"in MessageBox", true, [](Controls& c) { return c.dialog.MessageBox("box"); }},
        {"on a full queue", true,
         [&](Controls& c)
         {
             c.result.ReplaceSel(big.c_str());
             return c.dialog.MessageBox("box");
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestWindow window;
        window.direct.SetMessageBoxResult(IDCANCEL);
        window.Attach();
        if (c.bOpen)
            window.ops.Open();
        int nAnswer = -1;
        std::thread worker([&] { nAnswer = c.fnWork(window.controls); });
        if (c.bOpen)
            window.WaitForWakes(1);
        else
            Settle();
        window.ops.Close();
        worker.join();

        EXPECT_EQ(nAnswer, 0);
        EXPECT_TRUE(window.direct.Records().empty());
    }
}

TEST(WindowChannelClose, NothingIsCarriedOutAfterClose)
{
    TestWindow window;
    window.Attach();
    window.ops.Open();
    std::thread([&] { window.controls.result.ReplaceSel("queued"); }).join();
    window.ops.Close();
    window.ops.Close();
    window.ops.ApplyPending();

    window.controls.result.ReplaceSel("window");
    EXPECT_EQ(window.controls.dialog.MessageBox("window"), 0);
    int nAnswer = -1;
    std::thread(
        [&]
        {
            window.controls.progress.SetPos(3);
            nAnswer = window.controls.dialog.MessageBox("worker");
        })
        .join();
    EXPECT_EQ(nAnswer, 0);
    EXPECT_TRUE(window.direct.Records().empty());
}

// The back end's Post may refer to the window, so it must be over when Close returns.
TEST(WindowChannelClose, CloseWaitsForAWakeUnderWay)
{
    class SlowThread : public WindowThread
    {
    public:
        void Post(std::function<void()>) override
        {
            std::unique_lock<std::mutex> held(lock);
            bInWake = true;
            changed.notify_all();
            changed.wait(held, [&] { return bRelease; });
            bWakeReturned = true;
        }
        void StartTimer(int, std::function<void()>) override {}

        std::mutex lock;
        std::condition_variable changed;
        bool bInWake = false, bRelease = false;
        std::atomic<bool> bWakeReturned{false};
    } thread;
    RecordingOps direct;
    WindowChannel ops;
    Controls controls(&ops);
    ops.Attach(&direct, &thread);
    ops.Open();
    std::thread worker([&] { controls.progress.SetPos(1); });
    {
        std::unique_lock<std::mutex> held(thread.lock);
        thread.changed.wait(held, [&] { return thread.bInWake; });
    }
    std::thread releaser(
        [&]
        {
            Settle();
            std::lock_guard<std::mutex> held(thread.lock);
            thread.bRelease = true;
            thread.changed.notify_all();
        });
    ops.Close();
    EXPECT_TRUE(thread.bWakeReturned);
    releaser.join();
    worker.join();
}
} // namespace

/*
 * Checks that window operations queued by worker threads leave the controls as if each had been
 * carried out at once, in order. A worker calls BatchedOps, whose wake-up tells the attached
 * thread to run ApplyPending, which passes the work on to RecordingOps, a back end that keeps
 * records and texts. Since queued operations may be merged on the way, results are mostly compared
 * by what a user could see, at each message box and at the end, not by the list of calls. The
 * later tests pin down order, waiting and closing, where a wrong implementation may hang instead
 * of failing an expectation.
 */
#include "framework/batched_ops.h"
#include "framework/recording/recording_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Op = RecordingOps::Op;
using Record = RecordingOps::Record;

const int kResult = 1000;      // a rich edit
const int kCurrentFile = 1001; // an edit
const int kProgress = 1004;
// RandomOps draws an index from 0 to 1 and Snapshot walks the whole array, so a third control here
// needs that draw widened too.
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
    // A new progress bar runs from 0 to 100 and stands at 0, so records without a range or
    // position still give a defined result.
    long nLower = 0, nUpper = 100, nPos = 0;
    for (const Record& r : records)
    {
        if (r.nID != nID || (r.op != Op::SetRange && r.op != Op::SetPos))
            continue;
        if (r.op == Op::SetRange)
        {
            nLower = r.nFirst;
            nUpper = r.nSecond;
        }
        else
        {
            nPos = r.nFirst;
        }
        // Clamping after every record makes order count: range 0..4, position 10, range 0..8 ends
        // at 4, while keeping just the last range and the position would give 8. std::clamp needs
        // nLower <= nUpper, which the ranges made below respect.
        nPos = std::clamp(nPos, nLower, nUpper);
    }
    return "progress " + std::to_string(nLower) + ".." + std::to_string(nUpper) + " at " +
           std::to_string(nPos);
}

// What a user could see of the controls.
std::vector<std::string> Snapshot(const RecordingOps& controls)
{
    // Selections are not part of this, so it changes nothing and can be taken in the middle of a
    // run; FinalState is what brings them out.
    std::vector<std::string> lines;
    for (int nID : kTextIds)
        lines.push_back(controls.Text(nID));
    lines.push_back(ProgressOf(controls.Records(), kProgress));
    return lines;
}

// The same with each text's selection, or caret, replaced by "#": so call it last.
std::vector<std::string> FinalState(RecordingOps& controls)
{
    // Typing over the selection makes it visible in the text: "abc" with the b selected becomes
    // "a#c", and with the caret at the end "abc#". It alters the controls and adds records.
    for (int nID : kTextIds)
        controls.ReplaceSel(nID, "#", FALSE);
    return Snapshot(controls);
}

// Gives the operation, the control and the text, as in "SetPos 1004". The numbers are left out, so
// two calls that differ in a position alone look the same here.
std::vector<std::string> ShowAll(const std::vector<Record>& records)
{
    // Indexed by the enumerator's value, so the names have to stand in the order of
    // RecordingOps::Op.
    static const char* const kNames[] = {"SetScrollPos", "SetSel",   "ScrollCaret", "ReplaceSel",
                                         "ExSetSel",     "SetRange", "SetPos",      "MessageBox"};
    std::vector<std::string> lines;
    for (const Record& r : records)
        lines.push_back(std::string(kNames[static_cast<int>(r.op)]) + " " + std::to_string(r.nID) +
                        (r.text.empty() ? "" : " " + r.text));
    return lines;
}

// Does a recorded operation again, on any back end; a MessageBox's answer is returned.
int Replay(WindowOps& ops, const Record& r)
{
    switch (r.op)
    {
    case Op::SetScrollPos:
        ops.SetScrollPos(r.nID, r.nFirst, r.nSecond, TRUE);
        break;
    case Op::SetSel:
        ops.SetSel(r.nID, r.nFirst, r.nSecond);
        break;
    case Op::ScrollCaret:
        ops.ScrollCaret(r.nID);
        break;
    case Op::ReplaceSel:
        ops.ReplaceSel(r.nID, r.text.c_str(), r.nFirst);
        break;
    case Op::ExSetSel:
        ops.ExSetSel(r.nID, r.nFirst, r.nSecond);
        break;
    case Op::SetRange:
        ops.SetRange(r.nID, r.nFirst, r.nSecond);
        break;
    case Op::SetPos:
        ops.SetPos(r.nID, r.nFirst);
        break;
    case Op::MessageBox:
        // The record says whether there was a caption but not what it said, so any text stands in
        // for one.
        return ops.MessageBox(r.nID, r.text.c_str(), r.nSecond ? "caption" : nullptr, r.nFirst);
    }
    return 0;
}

// The worker's own patterns mixed with what it never does, so that a rule that
// only holds for the worker's patterns shows.
std::vector<Record> RandomOps(std::mt19937& rng, size_t nCount, bool bBoxes)
{
    // Both ends are included. A seed repeats its list with the same standard library, but another
    // library may give a different one, as the standard fixes the engine's numbers and not the
    // distribution's.
    auto pick = [&](int nLow, int nHigh)
    { return std::uniform_int_distribution(nLow, nHigh)(rng); };
    // Zero to three letters. An empty word matters: replacing a selection with it deletes the
    // selected text.
    auto word = [&]
    {
        std::string text;
        for (int n = pick(0, 3); n > 0; --n)
            text += "xyz"[pick(0, 2)];
        return text;
    };
    std::vector<Record> ops;
    auto add = [&](Op op, int nID, long nFirst, long nSecond, std::string text = {}) {
        ops.push_back({op, nID, nFirst, nSecond, std::move(text), 0});
    };
    // One pass may add up to three records or none, so the list can end up to two longer than
    // nCount.
    while (ops.size() < nCount)
    {
        int nText = kTextIds[pick(0, 1)];
        Op select = pick(0, 1) ? Op::SetSel : Op::ExSetSel;
        // Twelve equally likely draws; the kinds with two labels come up twice as often.
        switch (pick(0, 11))
        {
        case 0:
        case 1: // the whole text replaced, as the current-file field is
            add(select, nText, 0, -1);
            if (pick(0, 1))
                add(Op::ScrollCaret, nText, 0, 0);
            add(Op::ReplaceSel, nText, FALSE, 0, word());
            break;
        case 2:
        case 3: // appended to, as the result pane is
            add(select, nText, -1, -1);
            for (int n = pick(1, 2); n > 0; --n)
                add(Op::ReplaceSel, nText, FALSE, 0, word());
            break;
        case 4: // a selection alone: everything, the end, or anything
            // nKind 0 gives -1, -1, the pair used for appending, and 1 gives 0, -1, the pair for
            // the whole text. With 2 both ends are drawn freely, so they may be reversed or lie
            // past the text.
            if (int nKind = pick(0, 2); nKind < 2)
                add(select, nText, nKind - 1, -1);
            else
                add(select, nText, pick(-1, 6), pick(-1, 6));
            break;
        case 5:
            add(Op::ReplaceSel, nText, pick(0, 1), 0, word());
            break;
        case 6:
            add(Op::ScrollCaret, nText, 0, 0);
            break;
        case 7:
            add(Op::SetScrollPos, pick(0, 1) ? nText : kProgress, SB_HORZ, pick(0, 3));
            break;
        case 8:
        {
            int nLower = pick(0, 4);
            // Drawn from nLower upwards so that the range is never reversed, which ProgressOf
            // could not clamp to.
            add(Op::SetRange, kProgress, nLower, pick(nLower, 8));
            break;
        }
        case 9:
        case 10:
            // Reaches past both ends of the ranges above, so that positions get clamped and a
            // merge that forgets this shows.
            add(Op::SetPos, kProgress, pick(-2, 10), 0);
            break;
        case 11:
            // About one pass in 48 adds a box. Its text holds its place in the list, which tells
            // the boxes of a run apart, and the last number drawn says whether it has a caption.
            if (bBoxes && pick(0, 3) == 0)
                add(Op::MessageBox, kResult, MB_OK, pick(0, 1),
                    "box " + std::to_string(ops.size()));
            break;
        }
    }
    return ops;
}

// What the hashing worker does for one file.
void ShowText(WindowOps& ops, const std::string& text)
{
    // Selecting from 0 to -1 takes in the whole text, so the replacement becomes the field's
    // entire content whatever was there.
    ops.SetSel(kCurrentFile, 0, -1);
    ops.ScrollCaret(kCurrentFile);
    ops.ReplaceSel(kCurrentFile, text.c_str(), FALSE);
}

void ReportFile(WindowOps& ops, int nFile)
{
    std::string name = "f" + std::to_string(nFile);
    ops.SetScrollPos(kCurrentFile, SB_HORZ, 0, TRUE);
    ShowText(ops, "/data/" + name);
    // Gives 0, 1 or 2 steps, so every third file has the empty range 0..0.
    int nSteps = nFile % 3;
    ops.SetRange(kProgress, 0, nSteps);
    ops.SetPos(kProgress, 0);
    for (int nStep = 1; nStep <= nSteps; ++nStep)
        ops.SetPos(kProgress, nStep);
    ops.SetPos(kProgress, 0);
    char szDigest[33];
    snprintf(szDigest, sizeof szDigest, "%032x", static_cast<unsigned>(nFile));
    ops.ExSetSel(kResult, -1, -1);
    ops.ReplaceSel(kResult, szDigest, FALSE);
    ops.ReplaceSel(kResult, ("\u3000" + name).c_str(), FALSE);
    ops.ExSetSel(kResult, -1, -1);
    ops.ReplaceSel(kResult, "\r\n", FALSE);
    ShowText(ops, "所有任务都已经完成");
}

// The window side: recorded controls behind a BatchedOps, and a message loop cut
// down to "ApplyPending when woken" on the thread that attached.
class TestWindow
{
public:
    // Declared before ops and so destroyed after it, since ops is given its address. Workers must
    // be joined before the window goes, as their wake-ups use the lock below.
    RecordingOps direct;
    BatchedOps ops;

    // The calling thread becomes the window thread.
    void Attach()
    {
        ops.Attach(&direct,
                   [this]
                   {
                       // The wake-up may run on a worker's thread, so it does no more than count
                       // and signal; carrying out the queue is left to the window thread.
                       std::lock_guard<std::mutex> lock(m_lock);
                       ++m_nWakes;
                       m_changed.notify_all();
                   });
    }

    int Wakes()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_nWakes;
    }

    void WaitForWakes(int nWakes)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        // Counts from the window's construction, not from this call, so a wake-up that came
        // earlier satisfies it at once.
        m_changed.wait(lock, [&] { return m_nWakes >= nWakes; });
    }

    // Runs fnWork on a worker thread, carrying out what it queues as it goes,
    // until it has returned and everything is carried out.
    void RunWorker(const std::function<void()>& fnWork)
    {
        // Read before the worker starts, so that its first wake-up cannot be mistaken for one
        // already dealt with.
        int nSeen = Wakes();
        bool bDone = false;
        std::thread worker(
            [&]
            {
                fnWork();
                // Set under the lock, or the change could fall between the other side's test and
                // its sleep, and the notification would be lost.
                std::lock_guard<std::mutex> lock(m_lock);
                bDone = true;
                m_changed.notify_all();
            });
        for (bool bLast = false; !bLast;)
        {
            {
                // The lock is let go before ApplyPending, because a worker's wake-up takes it too
                // and would otherwise be held up by the very call meant to serve it.
                std::unique_lock<std::mutex> lock(m_lock);
                m_changed.wait(lock, [&] { return m_nWakes != nSeen || bDone; });
                nSeen = m_nWakes;
                // Read before the queue is carried out, not after: once bDone is seen, one more
                // ApplyPending still follows and takes whatever the worker queued last.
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

TEST(BatchedOpsCoalescing, RandomOperationsEndAsIfCarriedOutOneByOne)
{
    for (unsigned nSeed = 1; nSeed <= 100; ++nSeed)
    {
        SCOPED_TRACE("seed " + std::to_string(nSeed));
        std::mt19937 rng(nSeed);
        // No boxes in the opening state, since the snapshots at boxes are to cover the work alone.
        std::vector<Record> before = RandomOps(rng, 30, false);
        std::vector<Record> work = RandomOps(rng, 400, true);

        // Both start from the same state, one that no rule may take for granted.
        RecordingOps expected;
        std::vector<std::vector<std::string>> expectedAtBoxes;
        for (const Record& r : before)
            Replay(expected, r);
        // Hooked up after the opening operations. At a box everything before it must have taken
        // effect and nothing after it, so a snapshot there catches merging across a box that the
        // final state could hide.
        expected.OnRecord(
            [&](const Record& r)
            {
                if (r.op == Op::MessageBox)
                    expectedAtBoxes.push_back(Snapshot(expected));
            });
        for (const Record& r : work)
            Replay(expected, r);

        TestWindow window;
        std::vector<std::vector<std::string>> seenAtBoxes;
        for (const Record& r : before)
            Replay(window.direct, r);
        // Not 0, which is what a closed BatchedOps answers, so a real answer can be told from
        // none.
        window.direct.SetMessageBoxResult(IDCANCEL);
        window.direct.OnRecord(
            [&](const Record& r)
            {
                if (r.op == Op::MessageBox)
                    seenAtBoxes.push_back(Snapshot(window.direct));
            });
        window.Attach();
        window.ops.Open();
        std::vector<int> answers;
        window.RunWorker(
            [&]
            {
                // Every operation is replayed in the condition's first part; the test after it
                // merely picks out the answers worth keeping. RunWorker joins the thread before
                // they are read.
                for (const Record& r : work)
                    if (int nAnswer = Replay(window.ops, r); r.op == Op::MessageBox)
                        answers.push_back(nAnswer);
            });

        EXPECT_EQ(seenAtBoxes, expectedAtBoxes);
        EXPECT_EQ(answers, std::vector<int>(expectedAtBoxes.size(), IDCANCEL));
        // Comes after the snapshots are compared, as it types into both sets of controls.
        EXPECT_EQ(FinalState(window.direct), FinalState(expected));
        if (HasFailure())
            break;
    }
}

TEST(BatchedOpsCoalescing, ThousandsOfFilesReachTheControlsAsAHandfulOfOperations)
{
    // As many as the queue takes before it holds the worker back.
    const int kFiles = 4000;
    TestWindow window;
    RecordingOps expected;
    for (RecordingOps* pControls : {&window.direct, &expected})
    {
        pControls->ReplaceSel(kResult, "earlier\r\n", FALSE);
        // Leaves "rl" of "earlier" selected, so the first append has to move the selection and
        // cannot rely on the caret being at the end.
        pControls->SetSel(kResult, 2, 4);
    }
    for (int nFile = 0; nFile < kFiles; ++nFile)
        ReportFile(expected, nFile);
    size_t nBefore = window.direct.Records().size();

    window.Attach();
    window.ops.Open();
    // Joined before anything is carried out, so the whole run sits in the queue at once. If the
    // queue held the worker back sooner, this join would never return.
    std::thread(
        [&]
        {
            for (int nFile = 0; nFile < kFiles; ++nFile)
                ReportFile(window.ops, nFile);
        })
        .join();
    // While the first wake-up is unanswered, further work must not send another.
    EXPECT_EQ(window.Wakes(), 1);
    window.ops.ApplyPending();

    // Called one by one, the files take 63,999 operations: 15 for each of the 4000, plus 3999
    // progress steps.
    EXPECT_LT(window.direct.Records().size() - nBefore, 20u);
    EXPECT_EQ(FinalState(window.direct), FinalState(expected));
}

TEST(BatchedOpsOrder, WindowThreadCallsGoStraightThroughAfterWhatIsQueued)
{
    TestWindow window;
    window.direct.SetMessageBoxResult(IDCANCEL);
    window.Attach();
    window.ops.ReplaceSel(kResult, "init", FALSE); // before Open too
    window.ops.Open();
    std::thread([&] { window.ops.ReplaceSel(kResult, "a", FALSE); }).join();
    // The worker's "a" is still queued here. The window's own call has to carry it out first, as
    // nothing in this test calls ApplyPending.
    window.ops.ReplaceSel(kResult, "b", FALSE);
    std::thread([&] { window.ops.SetPos(kProgress, 1); }).join();
    EXPECT_EQ(window.ops.MessageBox(0, "direct", nullptr, MB_OK), IDCANCEL);

    EXPECT_EQ(
        ShowAll(window.direct.Records()),
        (std::vector<std::string>{"ReplaceSel 1000 init", "ReplaceSel 1000 a", "ReplaceSel 1000 b",
                                  "SetPos 1004", "MessageBox 0 direct"}));
}

TEST(BatchedOpsOrder, AWorkersMessageBoxWaitsForItsAnswerAfterEverythingBefore)
{
    TestWindow window;
    window.direct.SetMessageBoxResult(IDCANCEL);
    std::atomic<bool> bReturned{false};
    std::string textAtBox;
    // Starts as true so that the check below also fails if the box never comes up.
    bool bReturnedAtBox = true;
    window.direct.OnRecord(
        [&](const Record& r)
        {
            if (r.op != Op::MessageBox)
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
            // Queued ahead of the box and expected in the text when the box appears, so the box
            // has to flush what precedes it.
            window.ops.ExSetSel(kResult, -1, -1);
            window.ops.ReplaceSel(kResult, "before", FALSE);
            nAnswer = window.ops.MessageBox(kResult, "box", "caption", MB_OKCANCEL);
            bReturned = true;
            window.ops.ReplaceSel(kResult, " after", FALSE);
        });

    EXPECT_EQ(textAtBox, "before");
    EXPECT_FALSE(bReturnedAtBox);
    EXPECT_EQ(nAnswer, IDCANCEL);
    EXPECT_EQ(window.direct.Text(kResult), "before after");
    std::vector<Record> records = window.direct.Records();
    auto itBox = std::find_if(records.begin(), records.end(),
                              [](const Record& r) { return r.op == Op::MessageBox; });
    ASSERT_NE(itBox, records.end());
    EXPECT_EQ(itBox->nID, kResult);
    EXPECT_EQ(itBox->nFirst, MB_OKCANCEL);
    EXPECT_EQ(itBox->nSecond, 1); // with its caption
}

// While a worker's box is up the window's message loop runs and may call in: what
// was queued after the box still comes after it, and a close stops everything.
TEST(BatchedOpsOrder, CallsFromTheWindowWhileAWorkersBoxIsUp)
{
    struct Case
    {
        const char* name;
        std::function<void(BatchedOps&)> fnWhileUp;
        std::string text;
        int nAnswer;
    };
    // "b" is queued behind the box. An append from the window must bring it out first, giving
    // "bc"; a nested ApplyPending carries it out itself; a close drops it, and the worker gets 0
    // although the box was answered with IDCANCEL.
    const Case cases[] = {
        {"appends", [](BatchedOps& ops) { ops.ReplaceSel(kResult, "c", FALSE); }, "bc", IDCANCEL},
        {"applies what is queued", [](BatchedOps& ops) { ops.ApplyPending(); }, "b", IDCANCEL},
        {"closes", [](BatchedOps& ops) { ops.Close(); }, "", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestWindow window;
        window.direct.SetMessageBoxResult(IDCANCEL);
        window.direct.OnRecord(
            [&](const Record& r)
            {
                if (r.op == Op::MessageBox)
                    c.fnWhileUp(window.ops);
            });
        window.Attach();
        window.ops.Open();

        int nAnswer = -1;
        std::thread boxer([&] { nAnswer = window.ops.MessageBox(0, "box", nullptr, MB_OK); });
        // Without this wait "b" could be queued ahead of the box, and the cases would test
        // nothing.
        window.WaitForWakes(1); // the box is queued
        std::thread([&] { window.ops.ReplaceSel(kResult, "b", FALSE); }).join();
        // Shows the box on this thread, and the record hook then calls fnWhileUp from inside it,
        // so BatchedOps is entered again before this call has returned.
        window.ops.ApplyPending();
        boxer.join();

        EXPECT_EQ(window.direct.Text(kResult), c.text);
        EXPECT_EQ(nAnswer, c.nAnswer);
    }
}

// Replies from two threads at once, each appending numbered lines: none is lost
// and each thread's stay in its order.
TEST(BatchedOpsOrder, TwoWorkersAtOnceKeepEachOnesOrder)
{
    const int kLines = 2000;
    TestWindow window;
    window.Attach();
    window.ops.Open();
    auto fnAppend = [&](char tag)
    {
        for (int nLine = 0; nLine < kLines; ++nLine)
        {
            // The other thread may get in between these two calls. That does no harm, since both
            // select the end and each line goes in as one replacement.
            window.ops.ExSetSel(kResult, -1, -1);
            window.ops.ReplaceSel(kResult, (tag + std::to_string(nLine) + "\n").c_str(), FALSE);
            if (nLine % 500 == 0)
                window.ops.MessageBox(0, "box", nullptr, MB_OK);
        }
    };
    window.RunWorker(
        [&]
        {
            // Joined inside the work, so that RunWorker does not take the work for done while this
            // thread is still queueing.
            std::thread other(fnAppend, 'b');
            fnAppend('a');
            other.join();
        });

    std::string text = window.direct.Text(kResult);
    int nNext[2] = {0, 0};
    for (size_t nStart = 0, nEnd; (nEnd = text.find('\n', nStart)) != std::string::npos;
         nStart = nEnd + 1)
    {
        // The comparison gives 0 for thread a and 1 for b. For the line "b17" the text after the
        // tag must equal b's next number, 17.
        int& n = nNext[text[nStart] == 'b'];
        EXPECT_EQ(text.substr(nStart + 1, nEnd - nStart - 1), std::to_string(n));
        ++n;
    }
    // A missing last line leaves no gap in the numbering, so the totals are checked as well.
    EXPECT_EQ(nNext[0], kLines);
    EXPECT_EQ(nNext[1], kLines);
}

TEST(BatchedOpsWaiting, AWorkersCallWaitsForOpen)
{
    TestWindow window;
    window.Attach();
    std::atomic<bool> bReturned{false};
    std::thread worker(
        [&]
        {
            window.ops.ReplaceSel(kResult, "w", FALSE);
            bReturned = true;
        });
    Settle();
    // Even an explicit ApplyPending must neither let the worker through nor reach the controls
    // before Open.
    window.ops.ApplyPending();
    EXPECT_FALSE(bReturned);
    EXPECT_TRUE(window.direct.Records().empty());

    window.ops.Open();
    worker.join();
    window.ops.ApplyPending();
    EXPECT_EQ(window.direct.Text(kResult), "w");
}

TEST(BatchedOpsWaiting, AWorkerFarAheadWaitsUntilTheWindowHasCaughtUp)
{
    TestWindow window;
    window.Attach();
    window.ops.Open();
    // One byte over 1 MiB, enough for a single call to fill the queue by itself.
    const std::string big((1 << 20) + 1, 'x');
    std::atomic<bool> bReturned{false};
    std::thread worker(
        [&]
        {
            window.ops.ReplaceSel(kResult, big.c_str(), FALSE);
            bReturned = true;
            window.ops.ReplaceSel(kResult, "!", FALSE);
        });
    // The wake-up shows that the text is already queued, so what holds the worker now is the full
    // queue and not a wait to get in.
    window.WaitForWakes(1);
    Settle();
    EXPECT_FALSE(bReturned);

    window.ops.ApplyPending();
    worker.join();
    // "!" may have been queued after the first ApplyPending had finished, so a second one is
    // needed once the worker is done.
    window.ops.ApplyPending();
    EXPECT_EQ(window.direct.Text(kResult), big + "!");
}

TEST(BatchedOpsClose, CloseLetsEveryWaitingWorkerGo)
{
    struct Case
    {
        const char* name;
        bool bOpen;
        std::function<int(BatchedOps&)> fnWork;
    };
    const std::string big((1 << 20) + 1, 'x');
    const Case cases[] = {
        {"waiting for Open", false,
         [](BatchedOps& ops)
         {
             ops.ReplaceSel(kResult, "w", FALSE);
             return ops.MessageBox(0, "box", nullptr, MB_OK);
         }},
        {"in MessageBox", true,
         [](BatchedOps& ops) { return ops.MessageBox(0, "box", nullptr, MB_OK); }},
        {"on a full queue", true,
         [&](BatchedOps& ops)
         {
             ops.ReplaceSel(kResult, big.c_str(), FALSE);
             return ops.MessageBox(0, "box", nullptr, MB_OK);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestWindow window;
        window.direct.SetMessageBoxResult(IDCANCEL);
        window.Attach();
        // The unopened case gets no wake-up to wait for, as its worker is held before it can queue
        // anything; there Settle gives it time to arrive.
        if (c.bOpen)
            window.ops.Open();
        int nAnswer = -1;
        std::thread worker([&] { nAnswer = c.fnWork(window.ops); });
        if (c.bOpen)
            window.WaitForWakes(1);
        else
            Settle();
        window.ops.Close();
        worker.join();

        EXPECT_EQ(nAnswer, 0);
        // The big text was queued before the close and must still not appear.
        EXPECT_TRUE(window.direct.Records().empty());
    }
}

TEST(BatchedOpsClose, NothingIsCarriedOutAfterClose)
{
    TestWindow window;
    window.Attach();
    window.ops.Open();
    std::thread([&] { window.ops.ReplaceSel(kResult, "queued", FALSE); }).join();
    window.ops.Close();
    // Closing twice must be harmless.
    window.ops.Close();
    window.ops.ApplyPending();

    window.ops.ReplaceSel(kResult, "window", FALSE);
    EXPECT_EQ(window.ops.MessageBox(0, "window", nullptr, MB_OK), 0);
    int nAnswer = -1;
    // On a closed BatchedOps a worker's calls must return at once; one that waited would hang the
    // join.
    std::thread(
        [&]
        {
            window.ops.SetPos(kProgress, 3);
            nAnswer = window.ops.MessageBox(0, "worker", nullptr, MB_OK);
        })
        .join();
    EXPECT_EQ(nAnswer, 0);
    EXPECT_TRUE(window.direct.Records().empty());
}

// The back end's wake-up may refer to the window, so it must be over when Close returns.
TEST(BatchedOpsClose, CloseWaitsForAWakeUnderWay)
{
    RecordingOps direct;
    BatchedOps ops;
    std::mutex lock;
    std::condition_variable changed;
    bool bInWake = false, bRelease = false;
    std::atomic<bool> bWakeReturned{false};
    ops.Attach(&direct,
               [&]
               {
                   std::unique_lock<std::mutex> held(lock);
                   bInWake = true;
                   changed.notify_all();
                   // Waiting frees the mutex, so the test and the releaser can take it while the
                   // wake-up is still under way.
                   changed.wait(held, [&] { return bRelease; });
                   bWakeReturned = true;
               });
    ops.Open();
    std::thread worker([&] { ops.SetPos(kProgress, 1); });
    {
        std::unique_lock<std::mutex> held(lock);
        changed.wait(held, [&] { return bInWake; });
    }
    std::thread releaser(
        [&]
        {
            // Gives Close time to begin first. Were the wake-up released sooner, the test would
            // pass without having made Close wait.
            Settle();
            std::lock_guard<std::mutex> held(lock);
            bRelease = true;
            changed.notify_all();
        });
    ops.Close();
    // Checked before the joins, which would themselves let the wake-up finish and hide a Close
    // that returned too early.
    EXPECT_TRUE(bWakeReturned);
    releaser.join();
    worker.join();
}
} // namespace

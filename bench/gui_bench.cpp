// Runs the real main window in-process on the given paths, queued as the
// command line queues them, and reports how fast the results reach the pane
// and how the window answers the user meanwhile.
//
//   gui_bench --lines N [--idle] [--verify FILE] [--frames FILE] [--timeout SECONDS]
//             [--check LIST] PATH...
//
// --check queues a check of the checksum file LIST, as the system menu's item
// does once the file is picked (queued last, so taken first); the run then ends
// once the check's closing box has come too, and is answered.
//
// Every 100 ms the user alternately resizes the window and scrolls the pane,
// and once, half-way, clicks Copy; --idle leaves the user watching only, since
// each of these costs the window thread time that the rate would show.
//
// The run ends when the pane holds N result lines and the current-file field
// says that all is done. --verify's FILE receives the pane's text, so a script
// can check the digests; --frames' FILE one line per call of the channel's
// timer: result lines added, milliseconds, lines in the pane after, insertions
// into the pane. Qt's platform is whatever QT_QPA_PLATFORM names.
//
// Output, one line of "name value" pairs each:
//   files seconds files_per_second max_stall_ms max_stall_outside_copy_ms
//     max_resize_ms max_scroll_ms copy_box_ms resizes scrolls peak_rss_kib
//     pane_chars close_seconds check_boxes check_all_matched
//   gui_busy_ms frames apply_ms apply_max_ms lines_per_frame lines_per_frame_max
//     pane_inserts lines_per_insert paint_count paint_ms paint_max_ms other_ms
//     other_max_ms other_max_type
// (a frame: one firing of the channel's timer; an insertion: one change of the
// pane's text, so one batch of text put in; a paint: a repaint of the
// window taken from the event queue, the progress bar's own immediate repaints
// counting under the frame that caused them).
// A figure that the run was too short to measure is -1.
#include "app/command_line.h"
#include "app/kelomd5_app.h"
#include "framework/qt/entry.h"
#include "framework/qt/results_view.h"
#include "res/resource.h"
#include "ui/kelomd5_dlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
const char kStatusText[] = "所有任务都已经完成";
const int kTickMilliseconds = 5;
const int kPokeMilliseconds = 100;

// The main window and its controls, found as the window tests find them: by
// the template and control ids that the back end gives its widgets.
QWidget* MainWindow()
{
    for (QWidget* pWidget : QApplication::topLevelWidgets())
        if (pWidget->property("templateId").toInt() == IDD_MAIN_DIALOG)
            return pWidget;
    return nullptr;
}

template <typename T> T* Control(const QWidget* pWindow, int nID)
{
    if (pWindow)
        for (T* pControl : pWindow->findChildren<T*>())
            if (pControl->property("controlId").toInt() == nID)
                return pControl;
    return nullptr;
}

double Milliseconds(qint64 nNanoseconds)
{
    return static_cast<double>(nNanoseconds) / 1e6;
}

// Time spent dispatching one kind of event at the top of the window's loop.
struct Tally
{
    long nCount = 0;
    qint64 nTotal = 0;
    qint64 nMax = 0;
    int nMaxType = 0;

    void Add(qint64 nTime, int nType = 0)
    {
        ++nCount;
        nTotal += nTime;
        if (nTime > nMax)
        {
            nMax = nTime;
            nMaxType = nType;
        }
    }
};

class Probe;

// Sees every event the GUI thread dispatches, so the probe can time the
// window's own work as well as its answers to the user.
class BenchApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject* pReceiver, QEvent* pEvent) override;

    Probe* m_pProbe = nullptr;
    int m_nDepth = 0;
};

class Probe : public QObject
{
public:
    struct Frame
    {
        long nLines;
        qint64 nTime;
        long nTotal;
        long nInserts;
    };

    Probe(CKelomd5Dlg& dlg, long nExpected, bool bKeepText, bool bIdle, bool bCheck)
        : m_dlg(dlg), m_nExpected(nExpected), m_bKeepText(bKeepText), m_bIdle(bIdle),
          m_bCheck(bCheck), m_random(20240601)
    {
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(kTickMilliseconds);
        connect(&m_tick, &QTimer::timeout, this, [this] { OnTick(); });
        m_poke.setTimerType(Qt::PreciseTimer);
        m_poke.setInterval(kPokeMilliseconds);
        connect(&m_poke, &QTimer::timeout, this, [this] { OnPoke(); });
        m_answer.setInterval(1);
        connect(&m_answer, &QTimer::timeout, this, [this] { OnAnswer(); });
    }

    // DoModal is about to run; the window does not exist yet.
    void Start()
    {
        m_clock.start();
        QTimer::singleShot(0, this, [this] { OnWindowUp(); });
    }

    // Called by notify before an apply's dispatch.
    void ApplyStarts() { m_nInsertsBefore = m_nInserts; }
    // Called by notify after each dispatch; nDepth 0 is the top of DoModal's loop.
    void Dispatched(QObject* pReceiver, QEvent* pEvent, qint64 nStart, int nDepth,
                    long nLinesBefore);
    bool IsApply(QObject* pReceiver, QEvent* pEvent) const
    {
        auto* pTimer = qobject_cast<QTimer*>(pReceiver);
        return pEvent->type() == QEvent::Timer && pTimer && pTimer != &m_tick &&
               pTimer != &m_poke && pTimer != &m_answer;
    }
    long Lines() const { return m_pPane ? static_cast<long>(m_pPane->LineCount()) - 1 : 0; }
    qint64 Now() const { return m_clock.nsecsElapsed(); }

    // The run is over, done or not; nothing of the window is touched any more.
    void End(int nResult);
    void Print(double closeSeconds) const;
    bool Finished() const { return m_nDone >= 0; }
    qint64 DoneAt() const { return m_nDone; }
    const QString& Text() const { return m_text; }
    const std::vector<Frame>& Frames() const { return m_frames; }

private:
    void OnWindowUp();
    void OnTick();
    void OnPoke();
    void OnAnswer();
    bool PastHalf() const;
    bool IsWindowPaint(QObject* pReceiver, QEvent* pEvent) const
    {
        return pEvent->type() == QEvent::UpdateRequest &&
               (pReceiver == m_pWindow || pReceiver == m_pWindow->windowHandle());
    }

    CKelomd5Dlg& m_dlg;
    const long m_nExpected;
    const bool m_bKeepText;
    const bool m_bIdle;
    const bool m_bCheck;
    QRandomGenerator m_random;
    QElapsedTimer m_clock;
    QTimer m_tick;
    QTimer m_poke;
    QTimer m_answer;

    QWidget* m_pWindow = nullptr;
    ResultsView* m_pPane = nullptr;
    QLineEdit* m_pCurrentFile = nullptr;
    QProgressBar* m_pProgress = nullptr;
    QPushButton* m_pCopy = nullptr;

    bool m_bEnded = false;
    qint64 m_nLastTick = -1;
    qint64 m_nMaxStall = 0;
    qint64 m_nMaxStallOutsideCopy = 0;
    qint64 m_nDone = -1;
    QString m_text;
    long m_nFiles = 0;
    qint64 m_nPaneChars = 0;
    long m_nCheckBoxes = 0;
    bool m_bAllMatched = false;

    // A resize or scroll waiting for the repaint that shows it.
    enum class Pending
    {
        None,
        Resize,
        Scroll,
    };
    Pending m_pending = Pending::None;
    qint64 m_nPendingStart = 0;
    QSize m_targetSize;
    int m_nNextResize = 40;
    bool m_bResizeTurn = true;
    Tally m_resizes;
    Tally m_scrolls;

    bool m_bCopyDone = false;
    bool m_bInCopy = false;
    qint64 m_nCopyStart = 0;
    qint64 m_nCopyEnd = -1;
    qint64 m_nCopyBox = -1;

    Tally m_apply;
    Tally m_paint;
    Tally m_other;
    qint64 m_nBusy = 0;
    long m_nMaxLinesPerFrame = 0;
    long m_nLinesApplied = 0;
    long m_nInserts = 0;
    long m_nInsertsBefore = 0; // at the start of the frame under way
    std::vector<Frame> m_frames;
};

bool BenchApplication::notify(QObject* pReceiver, QEvent* pEvent)
{
    if (!m_pProbe)
        return QApplication::notify(pReceiver, pEvent);
    Probe* pProbe = m_pProbe;
    const qint64 nStart = pProbe->Now();
    long nLinesBefore = 0;
    if (pProbe->IsApply(pReceiver, pEvent))
    {
        nLinesBefore = pProbe->Lines();
        pProbe->ApplyStarts();
    }
    ++m_nDepth;
    bool bResult = QApplication::notify(pReceiver, pEvent);
    --m_nDepth;
    pProbe->Dispatched(pReceiver, pEvent, nStart, m_nDepth, nLinesBefore);
    return bResult;
}

void Probe::OnWindowUp()
{
    m_pWindow = MainWindow();
    m_pPane = Control<ResultsView>(m_pWindow, IDC_RESULT_EDIT);
    m_pCurrentFile = Control<QLineEdit>(m_pWindow, IDC_CURRENT_FILE);
    m_pProgress = Control<QProgressBar>(m_pWindow, IDC_PROGRESS);
    m_pCopy = Control<QPushButton>(m_pWindow, IDC_COPY);
    if (!m_pPane || !m_pCurrentFile || !m_pProgress || !m_pCopy)
    {
        fprintf(stderr, "gui_bench: the main window lacks a control it should have\n");
        End(-1);
        return;
    }
    connect(m_pPane, &ResultsView::TextChanged, this, [this] { ++m_nInserts; });
    m_nLastTick = Now();
    m_tick.start();
    if (!m_bIdle)
        m_poke.start();
}

void Probe::OnTick()
{
    const qint64 nNow = Now();
    // The worst lateness of a timer that should fire every few milliseconds;
    // apart from it, the worst that the user's own copy does not explain.
    const qint64 nStall = nNow - m_nLastTick - kTickMilliseconds * 1000000LL;
    m_nMaxStall = std::max(m_nMaxStall, nStall);
    const bool bDuringCopy =
        m_bCopyDone && m_nLastTick <= (m_bInCopy ? nNow : m_nCopyEnd) && nNow >= m_nCopyStart;
    if (!bDuringCopy)
        m_nMaxStallOutsideCopy = std::max(m_nMaxStallOutsideCopy, nStall);
    m_nLastTick = nNow;
    // A check's closing box, answered as the user would once it is read.
    if (m_bCheck && !m_bInCopy)
    {
        // The worker's boxes leave the window usable: not modal, the window's own.
        for (QMessageBox* pBox : m_pWindow->findChildren<QMessageBox*>())
        {
            if (!pBox->isVisible())
                continue;
            ++m_nCheckBoxes;
            m_bAllMatched = pBox->text().startsWith(QStringLiteral("全部对上了！"));
            pBox->button(QMessageBox::Ok)->click();
            return;
        }
    }
    if (Lines() >= m_nExpected && m_pCurrentFile->text() == QString::fromUtf8(kStatusText) &&
        (!m_bCheck || m_nCheckBoxes > 0))
    {
        m_nDone = nNow;
        m_nFiles = Lines();
        m_nPaneChars = m_pPane->Length();
        if (m_bKeepText)
            m_text = m_pPane->Text();
        End(IDOK);
    }
}

void Probe::End(int nResult)
{
    m_bEnded = true;
    m_tick.stop();
    m_poke.stop();
    m_answer.stop();
    m_dlg.EndDialog(nResult);
}

bool Probe::PastHalf() const
{
    const long nLines = Lines();
    if (nLines > 0 && nLines * 2 >= m_nExpected)
        return true;
    const int nSpan = m_pProgress->maximum() - m_pProgress->minimum();
    return nSpan > 1 && (m_pProgress->value() - m_pProgress->minimum()) * 2 >= nSpan;
}

// What a user does while a long run goes on: drags the window's edge, scrolls
// the pane, and once copies what is there.
void Probe::OnPoke()
{
    if (!m_bCopyDone && PastHalf())
    {
        m_bCopyDone = true;
        m_bInCopy = true;
        m_nCopyStart = Now();
        m_answer.start();
        // Returns once the box that it opens has been answered.
        m_pCopy->click();
        m_bInCopy = false;
        m_nCopyEnd = Now();
        return;
    }
    // One at a time: each is timed until the window shows it (see Dispatched).
    if (m_pending != Pending::None)
        return;
    m_nPendingStart = Now();
    if (m_bResizeTurn)
    {
        m_pending = Pending::Resize;
        m_targetSize = m_pWindow->size() + QSize(m_nNextResize, 0);
        m_nNextResize = -m_nNextResize;
        m_pWindow->resize(m_targetSize);
    }
    else
    {
        // A value the bar already has scrolls nothing, and no repaint would end the timing.
        QScrollBar* pBar = m_pPane->verticalScrollBar();
        const int nValue =
            pBar->minimum() +
            static_cast<int>(m_random.bounded(pBar->maximum() - pBar->minimum() + 1));
        if (nValue != pBar->value())
        {
            m_pending = Pending::Scroll;
            pBar->setValue(nValue);
        }
    }
    m_bResizeTurn = !m_bResizeTurn;
}

void Probe::OnAnswer()
{
    auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!pBox || !pBox->isVisible())
        return;
    m_answer.stop();
    m_nCopyBox = Now() - m_nCopyStart;
    if (QAbstractButton* pOk = pBox->button(QMessageBox::Ok))
        pOk->click();
    else
        pBox->done(0);
}

void Probe::Dispatched(QObject* pReceiver, QEvent* pEvent, qint64 nStart, int nDepth,
                       long nLinesBefore)
{
    if (!m_pWindow || m_bEnded)
        return;
    const qint64 nEnd = Now();
    const bool bWindowPaint = IsWindowPaint(pReceiver, pEvent);

    // A resize is shown by the first repaint at the new size; a scroll by the
    // first repaint after it. Both count from the call that asked for them.
    if (bWindowPaint && m_pending != Pending::None &&
        (m_pending == Pending::Scroll || m_pWindow->size() == m_targetSize))
    {
        (m_pending == Pending::Resize ? m_resizes : m_scrolls).Add(nEnd - m_nPendingStart);
        m_pending = Pending::None;
    }

    // The profile covers the top of the loop only: what a handler sends on is
    // part of the handler; the copy, with its box's own loop, is timed apart.
    if (nDepth != 0 || m_bInCopy || pEvent->type() == QEvent::DeferredDelete)
        return;
    const qint64 nTime = nEnd - nStart;
    m_nBusy += nTime;
    if (IsApply(pReceiver, pEvent))
    {
        m_apply.Add(nTime);
        const long nLines = Lines() - nLinesBefore;
        m_nLinesApplied += nLines;
        m_nMaxLinesPerFrame = std::max(m_nMaxLinesPerFrame, nLines);
        m_frames.push_back({nLines, nTime, Lines(), m_nInserts - m_nInsertsBefore});
    }
    else if (bWindowPaint)
    {
        m_paint.Add(nTime);
    }
    else if (pReceiver != &m_tick && pReceiver != &m_poke && pReceiver != &m_answer)
    {
        m_other.Add(nTime, pEvent->type());
    }
}

void Probe::Print(double closeSeconds) const
{
    const double seconds = static_cast<double>(m_nDone) / 1e9;
    auto orNone = [](const Tally& tally)
    { return tally.nCount > 0 ? Milliseconds(tally.nMax) : -1.0; };
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    printf("files %ld seconds %.3f files_per_second %.0f max_stall_ms %.1f "
           "max_stall_outside_copy_ms %.1f max_resize_ms %.1f max_scroll_ms %.1f copy_box_ms %.1f "
           "resizes %ld scrolls %ld peak_rss_kib %ld pane_chars %lld close_seconds %.3f "
           "check_boxes %ld check_all_matched %d\n",
           m_nFiles, seconds, static_cast<double>(m_nFiles) / seconds, Milliseconds(m_nMaxStall),
           Milliseconds(m_nMaxStallOutsideCopy), orNone(m_resizes), orNone(m_scrolls),
           m_nCopyBox >= 0 ? Milliseconds(m_nCopyBox) : -1.0, m_resizes.nCount, m_scrolls.nCount,
           usage.ru_maxrss, static_cast<long long>(m_nPaneChars), closeSeconds, m_nCheckBoxes,
           m_bAllMatched ? 1 : 0);
    printf("gui_busy_ms %.0f frames %ld apply_ms %.0f apply_max_ms %.1f lines_per_frame %.0f "
           "lines_per_frame_max %ld pane_inserts %ld lines_per_insert %.0f paint_count %ld "
           "paint_ms %.0f paint_max_ms %.1f other_ms %.0f other_max_ms %.1f other_max_type %d\n",
           Milliseconds(m_nBusy), m_apply.nCount, Milliseconds(m_apply.nTotal),
           Milliseconds(m_apply.nMax),
           m_apply.nCount > 0 ? static_cast<double>(m_nLinesApplied) / m_apply.nCount : 0.0,
           m_nMaxLinesPerFrame, m_nInserts,
           m_nInserts > 0 ? static_cast<double>(m_nFiles) / m_nInserts : 0.0, m_paint.nCount,
           Milliseconds(m_paint.nTotal), Milliseconds(m_paint.nMax), Milliseconds(m_other.nTotal),
           Milliseconds(m_other.nMax), m_other.nMaxType);
}

int Usage(const char* pszProgram)
{
    fprintf(stderr,
            "usage: %s --lines N [--idle] [--verify FILE] [--frames FILE] [--timeout SECONDS] "
            "[--check LIST] PATH...\n",
            pszProgram);
    return 2;
}
} // namespace

int main(int argc, char* argv[])
{
    long nExpected = -1;
    const char* pszVerify = nullptr;
    const char* pszFrames = nullptr;
    const char* pszCheck = nullptr;
    bool bIdle = false;
    int nTimeoutSeconds = 900;
    std::vector<char*> args = {argv[0]};
    for (int i = 1; i < argc; ++i)
    {
        if (strcmp(argv[i], "--lines") == 0 && i + 1 < argc)
            nExpected = strtol(argv[++i], nullptr, 10);
        else if (strcmp(argv[i], "--verify") == 0 && i + 1 < argc)
            pszVerify = argv[++i];
        else if (strcmp(argv[i], "--idle") == 0)
            bIdle = true;
        else if (strcmp(argv[i], "--frames") == 0 && i + 1 < argc)
            pszFrames = argv[++i];
        else if (strcmp(argv[i], "--check") == 0 && i + 1 < argc)
            pszCheck = argv[++i];
        else if (strcmp(argv[i], "--timeout") == 0 && i + 1 < argc)
            nTimeoutSeconds = atoi(argv[++i]);
        else
            args.push_back(argv[i]);
    }
    if (nExpected < 0 || (args.size() < 2 && !pszCheck))
        return Usage(argv[0]);

    // Qt sees only the program's name, as in the program's own entry.
    int nQtArgc = 1;
    BenchApplication app(nQtArgc, argv);
    AfxInitApplication(app, static_cast<int>(args.size()), args.data());

    std::unique_ptr<Probe> pProbe;
    {
        CKelomd5Dlg dlg;
        theApp.m_pMainWnd = &dlg;
        QueueArgumentPaths(static_cast<int>(args.size()), args.data(),
                           [&dlg](const char* pszPath) { dlg.EnqueuePath(pszPath); });
        if (pszCheck)
            dlg.EnqueueCheck(pszCheck);

        pProbe = std::make_unique<Probe>(dlg, nExpected, pszVerify != nullptr, bIdle,
                                         pszCheck != nullptr);
        Probe* pRawProbe = pProbe.get();
        QTimer::singleShot(nTimeoutSeconds * 1000, pRawProbe, [pRawProbe] { pRawProbe->End(-1); });
        app.m_pProbe = pProbe.get();
        pProbe->Start();
        dlg.DoModal();
        app.m_pProbe = nullptr;
        theApp.m_pMainWnd = nullptr;
    }
    if (!pProbe->Finished())
    {
        fprintf(stderr, "gui_bench: the pane never held %ld result lines\n", nExpected);
        return 1;
    }
    // From the end of the run until the window, the dialog and the worker are gone.
    pProbe->Print(static_cast<double>(pProbe->Now() - pProbe->DoneAt()) / 1e9);

    if (pszFrames)
    {
        FILE* pFile = fopen(pszFrames, "w");
        if (!pFile)
        {
            perror(pszFrames);
            return 1;
        }
        for (const Probe::Frame& frame : pProbe->Frames())
            fprintf(pFile, "%ld %.3f %ld %ld\n", frame.nLines, Milliseconds(frame.nTime),
                    frame.nTotal, frame.nInserts);
        if (fclose(pFile) != 0)
        {
            perror(pszFrames);
            return 1;
        }
    }
    if (pszVerify)
    {
        const QByteArray text = pProbe->Text().toUtf8();
        FILE* pFile = fopen(pszVerify, "wb");
        if (!pFile ||
            fwrite(text.data(), 1, text.size(), pFile) != static_cast<size_t>(text.size()) ||
            fclose(pFile) != 0)
        {
            perror(pszVerify);
            return 1;
        }
    }
    return 0;
}

// The results pane while the user works in it: selections and copies made
// while results arrive take nothing away from the results, and results
// arriving move nothing the user has selected.
#include "gui_test_base.h"

#include "framework/qt/results_view.h"
#include "framework/window_channel.h"
#include "tests/stepped_worker.h"

#include <QElapsedTimer>
#include <QScrollBar>

#include <sys/stat.h>

#include <thread>

using namespace gui_test;

namespace
{
ResultsView* Pane(const QWidget* pWindow)
{
    return Control<ResultsView>(pWindow, IDC_RESULT_EDIT);
}

// A drag with the mouse across the pane's text, from one point to another.
void DragSelect(ResultsView* pPane, QPoint from, QPoint to)
{
    QWidget* pViewport = pPane->viewport();
    // A press inside a selection would drag the selected text away: a click
    // first leaves only the caret there.
    QTest::mouseClick(pViewport, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mousePress(pViewport, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(pViewport, to);
    QTest::mouseRelease(pViewport, Qt::LeftButton, Qt::NoModifier, to);
}

QString Line(int nFile)
{
    return QStringLiteral("%1").arg(nFile, 32, 10, QLatin1Char('0')) + kIdeographicSpace +
           QStringLiteral("f%1\n").arg(nFile);
}

class PaneTest : public GuiTestBase
{
    Q_OBJECT

private slots:
    // Between any two of the worker's operations for a result line, the user
    // drags a selection or copies: every line still lands whole, in order,
    // and a selection the user made stays.
    void selectionsAndCopiesBetweenEveryStep()
    {
        const int kFiles = 12;
        CKelomd5Dlg dlg;
        RunModal(dlg,
                 [&](QDialog* pWindow)
                 {
                     auto pChannel = std::dynamic_pointer_cast<WindowChannel>(dlg.GetWindowOps());
                     QVERIFY(pChannel);
                     CRichEditCtrl result;
                     result.Bind(pChannel.get(), IDC_RESULT_EDIT);
                     // The result line written in three insertions, so a split shows.
                     std::vector<std::function<void()>> steps;
                     for (int nFile = 0; nFile < kFiles; ++nFile)
                     {
                         const std::string line = Line(nFile).toStdString();
                         const std::string digest = line.substr(0, 32);
                         const std::string name = line.substr(32, line.size() - 33);
                         steps.push_back([&result] { result.SetSel(-1, -1); });
                         steps.push_back([&result, digest] { result.ReplaceSel(digest.c_str()); });
                         steps.push_back([&result, name] { result.ReplaceSel(name.c_str()); });
                         steps.push_back([&result] { result.SetSel(-1, -1); });
                         steps.push_back([&result] { result.ReplaceSel("\r\n"); });
                     }
                     SteppedWorker worker(std::move(steps));

                     ResultsView* pPane = Pane(pWindow);
                     const QPoint topLeft(4, 4);
                     for (size_t nStep = 0; nStep < worker.Steps(); ++nStep)
                     {
                         worker.Step();
                         pChannel->ApplyPending();
                         const QRect area = pPane->viewport()->rect();
                         if (nStep % 2 == 0)
                             DragSelect(pPane, topLeft, area.bottomRight() - QPoint(4, 4));
                         else
                             QVERIFY(!ClickCopy(pWindow).isEmpty());
                     }

                     // A selection the user makes stays while lines are added.
                     DragSelect(pPane, topLeft, topLeft + QPoint(40, 0));
                     const long nAnchor = pPane->Anchor();
                     const long nCaret = pPane->Caret();
                     QVERIFY(pPane->HasSelection());
                     std::thread(
                         [&]
                         {
                             CRichEditCtrl late;
                             late.Bind(pChannel.get(), IDC_RESULT_EDIT);
                             late.SetSel(-1, -1);
                             late.ReplaceSel(Line(kFiles).toStdString().c_str());
                         })
                         .join();
                     pChannel->ApplyPending();

                     QString expected;
                     for (int nFile = 0; nFile <= kFiles; ++nFile)
                         expected += Line(nFile);
                     QCOMPARE(pPane->Text(), expected);
                     QCOMPARE(pPane->Anchor(), nAnchor);
                     QCOMPARE(pPane->Caret(), nCaret);
                 });
    }

    // End to end: thousands of files hashed while the user keeps selecting and
    // copying; at the end every line is there, whole.
    void thousandsOfFilesWhileTheUserSelectsAndCopies()
    {
        const int kFolders = 8;
        const int kFilesPerFolder = 400;
        const int kTimes = 8;
        QStringList expected;
        for (int nFolder = 0; nFolder < kFolders; ++nFolder)
        {
            const std::string folder = Path("d" + std::to_string(nFolder));
            QVERIFY(::mkdir(folder.c_str(), 0755) == 0);
            for (int nFile = 0; nFile < kFilesPerFolder; ++nFile)
            {
                const std::string name = "file" + std::to_string(nFile) + ".txt";
                const std::string data = folder + name;
                QVERIFY(WriteFile(folder + "/" + name, data));
                for (int nTime = 0; nTime < kTimes; ++nTime)
                    expected += PaneLine(data, QString::fromStdString(name)).chopped(1);
            }
        }
        expected.sort();

        CKelomd5Dlg dlg;
        for (int nTime = 0; nTime < kTimes; ++nTime)
            dlg.EnqueuePath(m_dir->path().toLocal8Bit().constData());
        RunModal(dlg,
                 [&](QDialog* pWindow)
                 {
                     ResultsView* pPane = Pane(pWindow);
                     const int nLines = static_cast<int>(expected.size());
                     int nActions = 0;
                     QElapsedTimer waited;
                     waited.start();
                     while (pPane->LineCount() < nLines + 1 && waited.elapsed() < kWaitMs)
                     {
                         const QRect area = pPane->viewport()->rect();
                         const QPoint from(4 + nActions % 60, 4 + nActions % area.height());
                         DragSelect(pPane, from, area.center());
                         if (nActions % 3 == 0)
                             QVERIFY(!ClickCopy(pWindow).isEmpty());
                         if (nActions % 5 == 0)
                             pPane->verticalScrollBar()->setValue(nActions % 7);
                         ++nActions;
                         QTest::qWait(1);
                     }
                     QTRY_COMPARE_WITH_TIMEOUT(pPane->LineCount(), qsizetype(nLines + 1), kWaitMs);
                     QStringList lines = pPane->Text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                     lines.sort();
                     QCOMPARE(lines.size(), expected.size());
                     QCOMPARE(lines, expected);
                     qInfo("%d selections and %d copies while hashing", nActions,
                           (nActions + 2) / 3);
                 });
    }
};
} // namespace

QTEST_MAIN(PaneTest)
#include "pane_test.moc"

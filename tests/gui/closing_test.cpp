// Closing the main window while the worker is still busy with it: the window
// goes at once, and the worker's later reports reach nothing. Run under
// AddressSanitizer too, where a report reaching a destroyed window would show.
#include "framework/qt/results_view.h"
#include "gui_test_base.h"

#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>

#include <optional>

using namespace gui_test;

namespace
{
// A worker's box can come before the main window is on screen; RunModal waits
// for that, so a test closes the window only once it has been shown.
bool BoxOverShownWindow(QWidget* pModal)
{
    const QDialog* pWindow = VisibleDialog(IDD_MAIN_DIALOG);
    return qobject_cast<QMessageBox*>(pModal) && pWindow && pWindow->windowHandle() &&
           pWindow->windowHandle()->isExposed();
}
} // namespace

class ClosingTest : public GuiTestBase
{
    Q_OBJECT

private slots:
    // The last worker ends while the process still watches its memory.
    void cleanupTestCase() { QTRY_COMPARE_WITH_TIMEOUT(WorkerThreads(), 0, kWaitMs); }

    void init()
    {
        GuiTestBase::init();
        // A worker of an earlier test may still be on its way out.
        QTRY_COMPARE_WITH_TIMEOUT(WorkerThreads(), 0, kWaitMs);
    }

    void escapeWhileReadingBigFile()
    {
        QVERIFY(MakeSparseFile(Path("big.bin"), off_t(3) << 30));
        {
            CKelomd5Dlg dlg;
            dlg.EnqueuePath(Path("big.bin").c_str());
            const INT_PTR nResult = RunModal(
                dlg,
                [&](QDialog* pWindow)
                {
                    QTRY_COMPARE_WITH_TIMEOUT(Control<QLineEdit>(pWindow, IDC_CURRENT_FILE)->text(),
                                              QString::fromStdString(Path("big.bin")), kWaitMs);
                    // The worker is well into the file.
                    QTRY_VERIFY_WITH_TIMEOUT(
                        Control<QProgressBar>(pWindow, IDC_PROGRESS)->value() > 0, kWaitMs);
                    QTest::keyClick(pWindow, Qt::Key_Escape);
                    QVERIFY(!pWindow->isVisible());
                });
            QCOMPARE(nResult, INT_PTR(IDCANCEL));
        }
        // The dialog is destroyed mid-file: the worker stops at its next chunk.
        QTRY_COMPARE_WITH_TIMEOUT(WorkerThreads(), 0, kWaitMs);
    }

    void closeWhileWorkerBoxIsOpen()
    {
        QVERIFY(WriteFile(Path("after.txt"), "queued behind the failures"));
        CKelomd5Dlg dlg;
        // The newest first: an unreadable path fails and its box waits, with
        // another failure and a small file next in line.
        dlg.EnqueuePath(Path("after.txt").c_str());
        dlg.EnqueuePath(kUnreadablePath);
        dlg.EnqueuePath(kUnreadablePath);

        QPointer<QMessageBox> box;
        QString boxText;
        // Whatever box comes once the window has closed.
        std::optional<BoxAnswerer> late;
        ModalWatcher closer(BoxOverShownWindow,
                            [&](QWidget* pModal)
                            {
                                box = static_cast<QMessageBox*>(pModal);
                                boxText = box->text();
                                // The system closes the window under the box.
                                dlg.EndDialog(IDCANCEL);
                                late.emplace(ClickButton(QMessageBox::Ok));
                            });

        int nChangesAfterClose = 0;
        const INT_PTR nResult =
            RunModal(dlg,
                     [&](QDialog* pWindow)
                     {
                         ResultsView* pPane = Control<ResultsView>(pWindow, IDC_RESULT_EDIT);
                         auto pbClosed = std::make_shared<bool>(false);
                         QObject::connect(pWindow, &QDialog::finished, pWindow,
                                          [pbClosed] { *pbClosed = true; });
                         QObject::connect(pPane, &ResultsView::TextChanged, pPane,
                                          [pbClosed, &nChangesAfterClose]
                                          {
                                              if (*pbClosed)
                                                  ++nChangesAfterClose;
                                          });
                         QVERIFY(WaitUntilFinished(pWindow));
                     });
        QVERIFY(closer.Seen());
        QCOMPARE(boxText, kReadError);
        QCOMPARE(nResult, INT_PTR(IDCANCEL));
        QVERIFY(box.isNull());
        QCOMPARE(BoxToAnswer(), nullptr);
        QVERIFY2(!late->Seen(), qPrintable(late->Text()));
        QCOMPARE(nChangesAfterClose, 0);
    }

    // A run of failures shows one box after another; the user need not answer
    // them all to leave: the close box asks, as ever, and ends the run.
    void closeBoxWhileAWorkersBoxIsUp()
    {
        const int kFailures = 50;
        CKelomd5Dlg dlg;
        for (int i = 0; i < kFailures; ++i)
            dlg.EnqueuePath(kUnreadablePath);

        int nWorkerBoxes = 0;
        std::optional<BoxAnswerer> confirm;
        ModalWatcher closer(BoxOverShownWindow,
                            [&](QWidget* pBox)
                            {
                                ++nWorkerBoxes;
                                QCOMPARE(static_cast<QMessageBox*>(pBox)->text(), kReadError);
                                // Nothing modal stands above the main window, so the
                                // system hands it the close box's request.
                                QWidget* pWindow = VisibleDialog(IDD_MAIN_DIALOG);
                                QCOMPARE(QApplication::activeModalWidget(), pWindow);
                                confirm.emplace(ClickButton(QMessageBox::Ok));
                                pWindow->windowHandle()->close();
                            });
        const INT_PTR nResult =
            RunModal(dlg, [&](QDialog* pWindow) { QVERIFY(WaitUntilFinished(pWindow)); });
        QCOMPARE(nWorkerBoxes, 1);
        QVERIFY(confirm && confirm->Seen());
        QCOMPARE(confirm->Box().title, kTitle);
        QCOMPARE(nResult, INT_PTR(IDOK));
        QCOMPARE(BoxToAnswer(), nullptr);
    }
};

QTEST_MAIN(ClosingTest)
#include "closing_test.moc"

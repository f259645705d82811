// The main window and the About box as a user meets them: drops, Copy, the
// exit confirmation, the keys that close at once, resizing and the web links.
#include "gui_test_base.h"

#include "framework/qt/results_view.h"
#include "framework/window_channel.h"
#include "hashing/file_report.h"
#include "res/web_links.h"
#include "tests/stepped_worker.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>

#include <sys/stat.h>

#include <iterator>
#include <vector>

using namespace gui_test;

namespace
{
// The four exit texts mirror what the window knows at that moment: no line in the pane yet, lines
// never copied, everything copied, and a new line shown after the last copy.
// exitTextFollowsHashingAndCopying walks through the last three in order.
const QString kExitNothingHashed =
    QStringLiteral("还没有计算过 MD5 就要退出了嘛！\n\n确定要退出了嘛！");
const QString kExitHashed =
    QStringLiteral("不复制一下吗？\n这样下去就要退出了哦！\n\n确定要退出了嘛！");
const QString kExitCopied = QStringLiteral(
    "我知道我知道，你已经拷贝了计算结果\n\n但是这样就确定要退出了嘛不再和我玩一下？");
const QString kExitHashedAfterCopy = QStringLiteral(
    "好像又计算了新的 MD5 哦？\n是不是要复制一下再退出比较好呢？\n\n确定要退出了嘛！");

// The text of the box that Copy raises. It differs for an empty pane, a copy of everything and a
// copy of a selection, so comparing it tells which way Copy went.
const QString kCopyNothing = QStringLiteral(
    "亲，是不是还没有计算过 MD5\n把文件拖到工具上就可以看到它的 MD5 了哦~\n\n快去试试看吧~");
const QString kCopiedAll =
    QStringLiteral("我成功的复制了所有的内容 [还不快夸我聪明]\n可以使用Ctrl+V粘贴到别的地方哦");
const QString kCopiedSelection =
    QStringLiteral("我成功的复制了所选择的内容 [还不快夸我聪明]\n可以使用Ctrl+V粘贴到别的地方哦");

// init puts this on the clipboard before each test, so a test can tell a Copy that wrote nothing
// from one that wrote an empty text.
const QString kClipboardSentinel = QStringLiteral("left on the clipboard by the test");

// Enough to be read for seconds even in an optimised build.
const off_t kBigFileBytes = off_t(2) << 30;

ResultsView* Pane(const QWidget* pWindow)
{
    return Control<ResultsView>(pWindow, IDC_RESULT_EDIT);
}

QLineEdit* CurrentFile(const QWidget* pWindow)
{
    return Control<QLineEdit>(pWindow, IDC_CURRENT_FILE);
}

// Each finished file adds one line ending in a newline, so the number of newlines is the number of
// files shown, and an empty pane gives 0. The control is not checked for null here.
int PaneLines(const QWidget* pWindow)
{
    return static_cast<int>(Pane(pWindow)->Text().count(QLatin1Char('\n')));
}

// Makes two results comparable when the order of the files is not part of the test. Skipping empty
// parts drops the piece after the final newline, which would otherwise sort to the front as an
// empty line.
QStringList SortedLines(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.sort();
    return lines;
}

// The ways a user asks to close the window, each meant to ask first.
enum class CloseRoute
{
    CloseBox,
    ExitButton,
    SystemMenuClose,
    AltF4,
};

// Carries out one of the close requests and leaves the confirmation box to a BoxAnswerer, which
// the caller must have set up beforehand, because the box may open and be answered before this
// function returns.
void AskToClose(QWidget* pWindow, CloseRoute route)
{
    switch (route)
    {
    case CloseRoute::CloseBox:
        pWindow->close();
        break;
    case CloseRoute::ExitButton:
        QTest::mouseClick(Control<QPushButton>(pWindow, IDC_EXIT), Qt::LeftButton);
        break;
    case CloseRoute::SystemMenuClose:
        // A failure here returns from this helper, not from the test that called it. The caller
        // goes on and finds out through its own waits or QTest::currentTestFailed().
        QVERIFY(ChooseSystemMenuItem(pWindow, SC_CLOSE));
        break;
    case CloseRoute::AltF4:
        QTest::keyClick(pWindow, Qt::Key_F4, Qt::AltModifier);
        break;
    }
}

// The ways to leave the About box. Unlike the routes above, these are expected to close it at
// once, without a question.
enum class AboutClose
{
    Enter,
    Escape,
    OkButton,
};

// What the worker is doing when a key is pressed.
enum class WorkerState
{
    NothingHashed,
    Hashed,
    Hashing,
};
} // namespace

// The enums travel through QTest::addColumn and QFETCH as QVariant values, which needs them
// declared as metatypes. The macro specialises a Qt template and so has to stand outside the
// unnamed namespace.
Q_DECLARE_METATYPE(CloseRoute)
Q_DECLARE_METATYPE(AboutClose)
Q_DECLARE_METATYPE(WorkerState)

class MainDialogTest : public GuiTestBase
{
    Q_OBJECT

public:
    // The desktop language matters to everyCloseRouteConfirms, which expects the OK and Cancel
    // buttons of the confirmation in Chinese.
    MainDialogTest() : GuiTestBase(Desktop::Chinese) {}

private:
    // Receives the https addresses the windows open, so clicks are recorded instead of starting a
    // real browser. It is shared by all tests; init empties its list, and without that a click in
    // one test would count in the next.
    UrlRecorder m_browser;

private slots:
    void initTestCase()
    {
        // This slot hides the base class's function of the same name, so the base's own
        // preparation has to be called explicitly. The same goes for init below.
        GuiTestBase::initTestCase();
        // Qt finds the slot by its name at run time, so renaming "open" in the recorder would
        // still compile and the clicks would go unrecorded.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_browser, "open");
    }

    // Qt keeps a plain pointer to the handler, so it is withdrawn before the test object and its
    // recorder go away.
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }

    // Qt Test runs this before each test function and again before each data row, so rows do not
    // see one another's clicks or clipboard.
    void init()
    {
        GuiTestBase::init();
        m_browser.m_urls.clear();
        QGuiApplication::clipboard()->setText(kClipboardSentinel);
    }

    // Checks a window that was given no path: the title, an empty current-file field, an empty
    // pane, and the pane's colour and font.
    void freshWindow()
    {
        // A button face unlike any other colour of the palette, so only it can pass.
        const QPalette saved = QApplication::palette();
        QPalette palette = saved;
        const QColor buttonFace(0x12, 0x9a, 0x56);
        palette.setColor(QPalette::Button, buttonFace);
        // The palette is changed before the dialog is constructed, so the window is built with the
        // marked colour already in force.
        QApplication::setPalette(palette);

        CKelomd5Dlg dlg;
        RunModal(dlg,
                 [&](QDialog* pWindow)
                 {
                     ResultsView* pPane = Pane(pWindow);
                     QVERIFY(pPane);
                     QCOMPARE(pWindow->windowTitle(), kTitle);
                     QCOMPARE(CurrentFile(pWindow)->text(), QString());
                     QCOMPARE(pPane->Text(), QString());
                     QWidget* pViewport = pPane->viewport();
                     // The colour is looked up through whatever role the viewport paints its
                     // background with, so the check holds for the colour itself and not for how
                     // the pane arranges it.
                     QCOMPARE(pViewport->palette().color(pViewport->backgroundRole()), buttonFace);
                     QCOMPARE(pPane->font().family(), QStringLiteral("FixedSye"));
                     // Qt reports -1 here for a font sized in pixels, so this also requires the
                     // size to have been set in points.
                     QCOMPARE(pPane->font().pointSizeF(), 10.0);
                 });
        // A failed check above returns from the lambda, not from this function, so the
        // application's palette is restored on failure too and the later tests do not inherit the
        // odd button colour.
        QApplication::setPalette(saved);
    }

    // The path the worker shows cannot rearrange itself: it is shown left to
    // right in its stored order, right-to-left letters still reading right to
    // left, and what the user copies from the field is the path as sent.
    void currentFileShowsPathInOrder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("nRightToLeft"); // letters after the first slash
        // U+202E would make a plain text field draw the rest of the name from right to left. The
        // expected 0 says that each caret step must still go to the right; the isolate row asks
        // the same of U+2067 and U+2069.
        QTest::newRow("override") << QStringLiteral("/tmp/mix\u202Eevil.txt") << 0;
        QTest::newRow("isolate") << QStringLiteral("/a\u20671.exe\u2069z") << 0;
        // Four Hebrew letters at indexes 1 to 4 between two slashes. The check loop assumes that
        // such a run starts right after the first character.
        QTest::newRow("Hebrew") << QStringLiteral("/\u05E9\u05DC\u05D5\u05DD/a.txt") << 4;
    }
    void currentFileShowsPathInOrder()
    {
        QFETCH(QString, path);
        QFETCH(int, nRightToLeft);
        CKelomd5Dlg dlg;
        RunModal(dlg,
                 [&](QDialog* pWindow)
                 {
                     // The test needs the concrete channel in order to call ApplyPending itself.
                     // The cast gives null if the dialog hands out another kind of window
                     // operations, and the next line stops there.
                     auto pChannel = std::dynamic_pointer_cast<WindowChannel>(dlg.GetWindowOps());
                     QVERIFY(pChannel);
                     CEdit field;
                     // Binding to the channel and control ID lets the test write to the field
                     // through the channel, as the report in copyStateFollowsWhatThePaneShows
                     // does, instead of setting the Qt widget's text directly.
                     field.Bind(pChannel.get(), IDC_CURRENT_FILE);
                     // Selecting from 0 to -1 covers the whole text, so ReplaceSel replaces the
                     // content rather than inserting into it.
                     field.SetSel(0, -1);
                     field.ReplaceSel(path.toUtf8().constData());
                     // Changes sent through the channel wait until they are applied. Without this
                     // call the field could still be empty when the next lines read it.
                     pChannel->ApplyPending();
                     QLineEdit* pField = CurrentFile(pWindow);
                     // Only the length is compared here, which the caret positions below depend
                     // on. Whether the characters are the ones sent is checked through what
                     // copying yields.
                     QCOMPARE(pField->text().size(), path.size());
                     // Moves the caret to a position in the stored text and returns where it is
                     // drawn, in the field's own coordinates. Moving the caret drops any
                     // selection, so it must not be called between selecting and copying.
                     auto caretAt = [pField](int n)
                     {
                         pField->setCursorPosition(n);
                         return pField->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
                     };
                     const int nFirst = 1;
                     for (int n = 0; n < path.size(); ++n)
                     {
                         const int x = caretAt(n).x();
                         const int xNext = caretAt(n + 1).x();
                         // For the Hebrew row, with nFirst 1 and 4 letters, the steps from 2 to 3
                         // and from 3 to 4 must go left. The steps from 1 to 2 and from 4 to 5
                         // touch the edges of the run, where the caret may be drawn on either
                         // side, and are not checked. The others must go right. With 0 letters the
                         // first condition cannot hold and each step must go right.
                         if (n > nFirst && n + 1 < nFirst + nRightToLeft)
                             QVERIFY2(xNext < x, qPrintable(QString::number(n)));
                         else if (nRightToLeft == 0 ||
                                  (n != nFirst && n + 1 != nFirst + nRightToLeft))
                             QVERIFY2(xNext > x, qPrintable(QString::number(n)));
                     }
                     // Selected with the mouse, as X's primary selection too.
                     const QPoint start = caretAt(0);
                     // Both end points are measured before the mouse goes down, because measuring
                     // moves the caret and would disturb the drag.
                     const QPoint end = caretAt(int(path.size()));
                     QTest::mousePress(pField, Qt::LeftButton, Qt::NoModifier, start);
                     QTest::mouseMove(pField, end);
                     QTest::mouseRelease(pField, Qt::LeftButton, Qt::NoModifier, end);
                     QClipboard* pClipboard = QGuiApplication::clipboard();
                     // Platforms without a primary selection skip this comparison; the Ctrl+C
                     // check below applies to all of them.
                     if (pClipboard->supportsSelection())
                         QCOMPARE(pClipboard->text(QClipboard::Selection), path);
                     QTest::keyClick(pField, Qt::Key_C, Qt::ControlModifier);
                     // Compares with the path as sent, control characters included, so a field
                     // that strips or replaces them for display must put them back when copying.
                     QCOMPARE(pClipboard->text(), path);
                 });
    }

    // Drops three files at once while the worker is busy, and checks that they are taken in list
    // order, with each new line placed above the earlier ones.
    void dropOfFilesIsHashedNewestFirst()
    {
        const std::string plain = "plain file\n";
        // These are the contents of the badly named file, not its name: 300 letters followed by
        // two bytes that are not text.
        const std::string badName = std::string(300, 'x') + "\x01\xfe";
        const std::string chinese = "中文内容";
        QVERIFY(WriteFile(Path("plain.txt"), plain));
        // The byte 0xFF cannot occur in UTF-8, so this name survives only if the path is handled
        // as bytes. The hex escape ends at the dot; a letter from a to f or a digit put right
        // after it would be read as part of the escape.
        QVERIFY(WriteFile(Path("bad\xff.bin"), badName));
        QVERIFY(WriteFile(Path("中文名.txt"), chinese));
        // A comment and a web address ride along; only the local files count.
        const QByteArray uriList = "# from the file manager\r\n" + FileUri(Path("plain.txt")) +
                                   "\r\nhttps://example.com/plain.txt\r\n" +
                                   FileUri(Path("bad\xff.bin")) + "\r\n" +
                                   FileUri(Path("中文名.txt")) + "\r\n";
        // Makes sure that the drop really carries the raw byte in escaped form. If FileUri had
        // replaced it, the test would pass or fail for a different reason.
        QVERIFY(uriList.contains("bad%FF.bin"));

        CKelomd5Dlg dlg;
        // The worker waits on its error box while the drop arrives, so all three
        // are queued before it takes one.
        dlg.EnqueuePath(kUnreadablePath);
        // Starts as refused, so the checks further down fail if the drop was not made at all.
        DropResult drop = {false, false};
        BoxAnswerer hold(
            [&](QMessageBox* pBox)
            {
                // This runs inside the error box's handler, before the lambda below has a window
                // to offer, so the main window is looked up by its ID.
                drop = DropOn(VisibleDialog(IDD_MAIN_DIALOG), uriList);
                // OK is clicked after the drop. Clicking first would release the worker, which
                // could then take files one by one as they arrive.
                ClickButton(QMessageBox::Ok)(pBox);
            });
        RunModal(dlg,
                 [&](QDialog* pWindow)
                 {
                     QTRY_VERIFY_WITH_TIMEOUT(hold.Seen(), kWaitMs);
                     QCOMPARE(hold.Box().text, kReadError);
                     QVERIFY(drop.bEntered);
                     QVERIFY(drop.bDropped);
                     // The list named plain.txt, then the bad name, then 中文名.txt; the last one
                     // hashed stands on top, so the expected text is the reverse. The byte 0xFF is
                     // shown as the replacement character U+FFFD.
                     const QString expected =
                         PaneLine(chinese, QStringLiteral("中文名.txt")) +
                         PaneLine(badName,
                                  QStringLiteral("bad") + QChar(0xFFFD) + QStringLiteral(".bin")) +
                         PaneLine(plain, QStringLiteral("plain.txt"));
                     QTRY_COMPARE_WITH_TIMEOUT(Pane(pWindow)->Text(), expected, kWaitMs);
                     QTRY_COMPARE_WITH_TIMEOUT(CurrentFile(pWindow)->text(), kAllDone, kWaitMs);
                 });
    }

    // A dropped folder stands for the files in it and in its subfolders. The pane shows the bare
    // names, so tree/sub/two.txt appears as two.txt.
    void dropOfFolderHashesItsFiles()
    {
        QVERIFY(::mkdir(Path("tree").c_str(), 0755) == 0);
        // mkdir makes one level at a time, so the outer folder has to exist first.
        QVERIFY(::mkdir(Path("tree/sub").c_str(), 0755) == 0);
        QVERIFY(WriteFile(Path("tree/one.txt"), "one"));
        QVERIFY(WriteFile(Path("tree/sub/two.txt"), "two"));

        CKelomd5Dlg dlg;
        RunModal(dlg,
                 [&](QDialog* pWindow)
                 {
                     const DropResult drop = DropOn(pWindow, FileUri(Path("tree")) + "\r\n");
                     QVERIFY(drop.bEntered);
                     QVERIFY(drop.bDropped);
                     QTRY_COMPARE_WITH_TIMEOUT(PaneLines(pWindow), 2, kWaitMs);
                     const QStringList expected =
                         SortedLines(PaneLine("one", QStringLiteral("one.txt")) +
                                     PaneLine("two", QStringLiteral("two.txt")));
                     // The lines are compared sorted, because the order in which a folder's
                     // entries are found depends on the file system.
                     QCOMPARE(SortedLines(Pane(pWindow)->Text()), expected);
                 });
    }

    void dropWithoutLocalFileIsIgnored_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("prefix");
        QTest::addColumn<QByteArray>("suffix");
        const QString uriList = QStringLiteral("text/uri-list");
        QTest::newRow("web address") << uriList << QByteArray("http://localhost") << QByteArray();
        QTest::newRow("another host")
            << uriList << QByteArray("file://elsewhere") << QByteArray("\r\n");
        QTest::newRow("comment only") << uriList << QByteArray("# file://") << QByteArray("\r\n");
        // A bare path as plain text, without any address around it. It shows that the format
        // decides, not whether the text happens to name an existing file.
        QTest::newRow("plain text") << QStringLiteral("text/plain") << QByteArray() << QByteArray();
    }

    void dropWithoutLocalFileIsIgnored()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, prefix);
        QFETCH(QByteArray, suffix);
        // Each drop names a real file, which must not be hashed through it.
        QVERIFY(WriteFile(Path("real.txt"), "real"));
        const QByteArray path = QByteArray::fromStdString(Path("real.txt"));

        CKelomd5Dlg dlg;
        RunModal(dlg,
                 [&](QDialog* pWindow)
                 {
                     const DropResult ignored = DropOn(pWindow, prefix + path + suffix, format);
                     // The refusal is expected as soon as the drag enters, so the user sees it
                     // before letting go, and again for the drop itself.
                     QVERIFY(!ignored.bEntered);
                     QVERIFY(!ignored.bDropped);
                     // Had that drop queued the file, the idle worker would have taken
                     // it at once, ahead of this one.
                     QVERIFY(DropOn(pWindow, FileUri(Path("real.txt"))).bDropped);
                     QTRY_COMPARE_WITH_TIMEOUT(CurrentFile(pWindow)->text(), kAllDone, kWaitMs);
                     // Exactly one line: a file queued by the refused drop as well would have left
                     // two.
                     QCOMPARE(Pane(pWindow)->Text(), PaneLine("real", QStringLiteral("real.txt")));
                 });
    }

    // Copy on an empty pane explains itself in a box and leaves the clipboard, the pane and the
    // exit text as they were.
    void copyWithNothingHashed()
    {
        CKelomd5Dlg dlg;
        RunModal(dlg,
                 [&](QDialog* pWindow)
                 {
                     QCOMPARE(ClickCopy(pWindow), kCopyNothing);
                     QCOMPARE(QGuiApplication::clipboard()->text(), kClipboardSentinel);
                     QCOMPARE(Pane(pWindow)->Text(), QString());
                     QCOMPARE(ExitTextCancelled(pWindow), kExitNothingHashed);
                 });
    }

    void copyWithoutSelectionCopiesEverything()
    {
        QVERIFY(WriteFile(Path("a.txt"), "aaa"));
        QVERIFY(WriteFile(Path("b.txt"), "bbb"));
        CKelomd5Dlg dlg;
        dlg.EnqueuePath(Path("a.txt").c_str());
        dlg.EnqueuePath(Path("b.txt").c_str());
        RunModal(dlg,
                 [&](QDialog* pWindow)
                 {
                     ResultsView* pPane = Pane(pWindow);
                     // a.txt was queued first, so its line ends up below the one for b.txt.
                     const QString expected = PaneLine("bbb", QStringLiteral("b.txt")) +
                                              PaneLine("aaa", QStringLiteral("a.txt"));
                     QTRY_COMPARE_WITH_TIMEOUT(pPane->Text(), expected, kWaitMs);
                     QVERIFY(!pPane->HasSelection());

                     QCOMPARE(ClickCopy(pWindow), kCopiedAll);
                     QCOMPARE(QGuiApplication::clipboard()->text(), expected);
                     // Copying everything must not leave the text selected. The next Copy would
                     // otherwise count as a copy of a selection and show the other message.
                     QVERIFY(!pPane->HasSelection());
                     QCOMPARE(pPane->Caret(), pPane->Length());
                     QCOMPARE(pPane->Text(), expected);
                     QCOMPARE(ExitTextCancelled(pWindow), kExitCopied);
                 });
    }

    void copySelectionCopiesThatPart()
    {
        QVERIFY(WriteFile(Path("first.txt"), "first"));
        QVERIFY(WriteFile(Path("第二个.txt"), "second"));
        CKelomd5Dlg dlg;
        // Queued first so that it ends up as the second line. The selection then starts behind
        // another line, and offsets counted from the start of the wrong line would show.
        dlg.EnqueuePath(Path("第二个.txt").c_str());
        dlg.EnqueuePath(Path("first.txt").c_str());
        RunModal(dlg,
                 [&](QDialog* pWindow)
                 {
                     ResultsView* pPane = Pane(pWindow);
                     const QString firstLine = PaneLine("first", QStringLiteral("first.txt"));
                     const QString secondLine = PaneLine("second", QStringLiteral("第二个.txt"));
                     QTRY_COMPARE_WITH_TIMEOUT(pPane->Text(), firstLine + secondLine, kWaitMs);

                     // From the digest's last four digits over the space into the name.
                     const int nStart = static_cast<int>(firstLine.size()) + 28;
                     // Four digits, one space and two characters of the name are 7 characters, so
                     // the selection runs from 71 to 78 and matches mid(28, 7) of the second line.
                     const int nEnd = nStart + 4 + 1 + 2;
                     pPane->Select(nStart, nEnd);
                     const QString part = secondLine.mid(28, 7);
                     // Guards the arithmetic above: if the layout of a line changed, the slice
                     // would no longer end in the name, and the test would say so here.
                     QVERIFY(part.endsWith(QStringLiteral("第二")));

                     QCOMPARE(ClickCopy(pWindow), kCopiedSelection);
                     QCOMPARE(QGuiApplication::clipboard()->text(), part);
                     QVERIFY(!pPane->HasSelection());
                     // Copying a part counts as having copied, just as copying everything does.
                     QCOMPARE(ExitTextCancelled(pWindow), kExitCopied);
                 });
    }

    // The pane's own ways: Ctrl+C and the pane's menu copy without moving the
    // state, the pane's menu is not the window's, and one digest picked with a
    // double click is what the Copy button copies.
    void paneCopiesOnItsOwn()
    {
        QVERIFY(WriteFile(Path("a.txt"), "aaa"));
        CKelomd5Dlg dlg;
        dlg.EnqueuePath(Path("a.txt").c_str());
        RunModal(
            dlg,
            [&](QDialog* pWindow)
            {
                ResultsView* pPane = Pane(pWindow);
                const QString line = PaneLine("aaa", QStringLiteral("a.txt"));
                QTRY_COMPARE_WITH_TIMEOUT(pPane->Text(), line, kWaitMs);

                // A click gives the pane the keys.
                QTest::mouseClick(pPane->viewport(), Qt::LeftButton);
                // Focus can arrive a little after the click, once the window is active, so it is
                // waited for; the keys below go wherever the focus is.
                QTRY_COMPARE(QApplication::focusWidget(), pPane);
                // With no widget given, Qt Test sends the key to the one holding the focus, as a
                // keyboard would. The cast picks the QWidget overload, since a bare nullptr would
                // fit the QWindow one as well.
                QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_C, Qt::ControlModifier);
                QCOMPARE(QGuiApplication::clipboard()->text(), line);
                // Ctrl+C filled the clipboard, yet the exit text is still the one for uncopied
                // results: only the Copy button moves that state.
                QCOMPARE(ExitTextCancelled(pWindow), kExitHashed);

                // Position 10 lies inside the 32 digits of the only line. The same point serves
                // for the menu and for the double click.
                const QPoint inDigest = pPane->CursorRect(10).center();
                QContextMenuEvent event(QContextMenuEvent::Mouse, inDigest,
                                        pPane->viewport()->mapToGlobal(inDigest));
                // sendEvent returns once the event is handled, so the menu must already be up on
                // the next line. This also means that the pane has to show its menu without
                // waiting in it, or the test would stop here.
                QApplication::sendEvent(pPane->viewport(), &event);
                auto* pMenu = pPane->findChild<QMenu*>(QStringLiteral("resultsMenu"));
                QVERIFY(pMenu && pMenu->isVisible());
                for (QMenu* pSystem : pWindow->findChildren<QMenu*>(QStringLiteral("systemMenu")))
                    QVERIFY(!pSystem->isVisible());
                pMenu->close();

                QTest::mouseDClick(pPane->viewport(), Qt::LeftButton, Qt::NoModifier, inDigest);
                QCOMPARE(ClickCopy(pWindow), kCopiedSelection);
                // The double click takes the word under the pointer. The space after the digest
                // ends that word, so all 32 digits are selected and nothing of the name.
                QCOMPARE(QGuiApplication::clipboard()->text(), line.left(32));
                QCOMPARE(ExitTextCancelled(pWindow), kExitCopied);
            });
    }

    // Follows one window through hashing, copying, hashing again and copying again, and checks the
    // exit text after each step. The last request is confirmed and must end the dialog with IDOK.
    void exitTextFollowsHashingAndCopying()
    {
        QVERIFY(WriteFile(Path("a.txt"), "aaa"));
        QVERIFY(WriteFile(Path("b.txt"), "bbb"));
        CKelomd5Dlg dlg;
        dlg.EnqueuePath(Path("a.txt").c_str());
        const INT_PTR nResult =
            RunModal(dlg,
                     [&](QDialog* pWindow)
                     {
                         QTRY_COMPARE_WITH_TIMEOUT(PaneLines(pWindow), 1, kWaitMs);
                         QCOMPARE(ExitTextCancelled(pWindow), kExitHashed);
                         QCOMPARE(ClickCopy(pWindow), kCopiedAll);

                         // The second file is queued while the window is open and after a copy,
                         // which is what separates the text for new results from the one for
                         // results never copied.
                         dlg.EnqueuePath(Path("b.txt").c_str());
                         QTRY_COMPARE_WITH_TIMEOUT(PaneLines(pWindow), 2, kWaitMs);
                         const QString text = Pane(pWindow)->Text();
                         QCOMPARE(ExitTextCancelled(pWindow), kExitHashedAfterCopy);
                         // Cancel changed nothing.
                         QVERIFY(pWindow->isVisible());
                         QCOMPARE(Pane(pWindow)->Text(), text);
                         // Asked a second time to show that the cancelled question did not itself
                         // change the state, for instance by counting as seen.
                         QCOMPARE(ExitTextCancelled(pWindow), kExitHashedAfterCopy);

                         QCOMPARE(ClickCopy(pWindow), kCopiedAll);
                         QCOMPARE(QGuiApplication::clipboard()->text(), text);
                         QCOMPARE(ExitTextCancelled(pWindow), kExitCopied);

                         // The answerer must exist before close() is called: the box opens inside
                         // that call, which does not return until the box is answered.
                         BoxAnswerer answer(ClickButton(QMessageBox::Ok));
                         pWindow->close();
                         QCOMPARE(answer.Text(), kExitCopied);
                         QVERIFY(!pWindow->isVisible());
                     });
        // A failed check leaves the lambda early, and the dialog's result then says nothing about
        // the route under test. Stopping here avoids a second, misleading failure.
        if (QTest::currentTestFailed())
            return;
        // QCOMPARE needs both sides to have the same type, hence the conversion of the constant.
        QCOMPARE(nResult, INT_PTR(IDOK));
    }

    // Finished lines that wait to be shown are not in the pane, so Copy cannot
    // take them: until they are shown they count neither as results nor as
    // copied, whatever the worker has finished.
    void copyStateFollowsWhatThePaneShows()
    {
        CKelomd5Dlg dlg;
        RunModal(dlg,
                 [&](QDialog* pWindow)
                 {
                     auto pChannel = std::dynamic_pointer_cast<WindowChannel>(dlg.GetWindowOps());
                     QVERIFY(pChannel);
                     // The worker's own report, on a thread that waits to be told.
                     CWnd dialog;
                     CEdit currentFile;
                     CProgressCtrl progress;
                     CRichEditCtrl result;
                     dialog.Bind(pChannel.get(), 0);
                     currentFile.Bind(pChannel.get(), IDC_CURRENT_FILE);
                     progress.Bind(pChannel.get(), IDC_PROGRESS);
                     result.Bind(pChannel.get(), IDC_RESULT_EDIT);
                     CFileReport report(dialog, currentFile, progress, result);
                     // The 14 bytes not listed are zero, so the digest reads d41d followed by 28
                     // zeros. Both results use it, and their lines differ only in the name.
                     const unsigned char digest[16] = {0xd4, 0x1d};
                     // The steps hold references to the report and the digest and run on the
                     // worker's thread. Both are declared before the worker, so they are destroyed
                     // after it; keep that order.
                     SteppedWorker worker({[&] { report.ShowResult(digest, "a.txt", "/a.txt"); },
                                           [&] { report.ShowResult(digest, "b.txt", "/b.txt"); }});
                     const QString lineA = QStringLiteral("d41d") + QString(28, QLatin1Char('0')) +
                                           kIdeographicSpace + QStringLiteral("a.txt\n");

                     // Each check reads the state before its box's own event
                     // loop gives the window its next pass.
                     worker.Step(); // a.txt finished, not shown yet
                     QCOMPARE(ExitTextCancelled(pWindow), kExitNothingHashed);
                     // Brings the waiting line into the pane. The exit text changes here and not
                     // when the worker finished the file.
                     pChannel->ApplyPending();
                     QCOMPARE(Pane(pWindow)->Text(), lineA);
                     QCOMPARE(ExitTextCancelled(pWindow), kExitHashed);

                     worker.Step(); // b.txt finished, not shown yet
                     QCOMPARE(ClickCopy(pWindow), kCopiedAll);
                     // The clipboard holds the first line alone, although the second file was
                     // already finished when Copy was clicked.
                     QCOMPARE(QGuiApplication::clipboard()->text(), lineA);
                     pChannel->ApplyPending();
                     QCOMPARE(PaneLines(pWindow), 2);
                     // The second line was finished before the copy but shown after it, so it
                     // counts as new. Counting by the time of finishing would wrongly give the
                     // text for copied results.
                     QCOMPARE(ExitTextCancelled(pWindow), kExitHashedAfterCopy);
                 });
    }

    // A file that cannot be read raises an error box and leaves no line. The field still reports
    // all done, and the exit text stays the one for nothing hashed.
    void unreadableFileLeavesNothingHashed()
    {
        CKelomd5Dlg dlg;
        dlg.EnqueuePath(kUnreadablePath);
        BoxAnswerer error(ClickButton(QMessageBox::Ok));
        RunModal(dlg,
                 [&](QDialog* pWindow)
                 {
                     QTRY_VERIFY_WITH_TIMEOUT(error.Seen(), kWaitMs);
                     QCOMPARE(error.Box().text, kReadError);
                     // No caption of its own: the application's name.
                     QCOMPARE(error.Box().title, QStringLiteral("kelomd5"));
                     QCOMPARE(CurrentFile(pWindow)->text(), kAllDone);
                     QCOMPARE(Pane(pWindow)->Text(), QString());
                     QCOMPARE(ExitTextCancelled(pWindow), kExitNothingHashed);
                 });
    }

    void everyCloseRouteConfirms_data()
    {
        QTest::addColumn<CloseRoute>("route");
        QTest::newRow("close box") << CloseRoute::CloseBox;
        QTest::newRow("Exit button") << CloseRoute::ExitButton;
        QTest::newRow("system menu Close") << CloseRoute::SystemMenuClose;
        QTest::newRow("Alt+F4") << CloseRoute::AltF4;
    }

    // Takes the same route twice in one window: Esc in the box must keep the window and its
    // results, Enter must close it with IDOK.
    void everyCloseRouteConfirms()
    {
        QFETCH(CloseRoute, route);
        QVERIFY(WriteFile(Path("a.txt"), "aaa"));
        CKelomd5Dlg dlg;
        dlg.EnqueuePath(Path("a.txt").c_str());
        const INT_PTR nResult = RunModal(
            dlg,
            [&](QDialog* pWindow)
            {
                QTRY_COMPARE_WITH_TIMEOUT(PaneLines(pWindow), 1, kWaitMs);
                const QString text = Pane(pWindow)->Text();

                BoxAnswerer cancelled(PressKey(Qt::Key_Escape));
                AskToClose(pWindow, route);
                // Waits rather than checks at once, so a route that opens its box only after
                // AskToClose has returned passes too.
                QTRY_VERIFY_WITH_TIMEOUT(cancelled.Seen(), kWaitMs);
                const BoxRecord& box = cancelled.Box();
                QCOMPARE(box.text, kExitHashed);
                QCOMPARE(box.title, kTitle);
                QCOMPARE(box.icon, QMessageBox::NoIcon);
                QCOMPARE(box.buttons, QMessageBox::Ok | QMessageBox::Cancel);
                QCOMPARE(box.defaultButton, QMessageBox::Ok);
                // Esc in the box has to mean Cancel while Enter means OK; the two answers given in
                // this test rely on exactly this pair.
                QCOMPARE(box.escapeButton, QMessageBox::Cancel);
                // The desktop's language; a mnemonic would not be part of the word.
                QCOMPARE(QString(box.okText).remove(QLatin1Char('&')), QStringLiteral("确定"));
                QCOMPARE(QString(box.cancelText).remove(QLatin1Char('&')), QStringLiteral("取消"));
                QVERIFY(pWindow->isVisible());
                QCOMPARE(Pane(pWindow)->Text(), text);

                // Set up for the second request. That it sees a box shows that a cancelled request
                // does not let the next one through unasked.
                BoxAnswerer confirmed(PressKey(Qt::Key_Return));
                AskToClose(pWindow, route);
                QTRY_VERIFY_WITH_TIMEOUT(confirmed.Seen(), kWaitMs);
                QCOMPARE(confirmed.Text(), kExitHashed);
                QTRY_VERIFY_WITH_TIMEOUT(!pWindow->isVisible(), kWaitMs);
            });
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(nResult, INT_PTR(IDOK));
    }

    // Enter and Esc on the window itself skip the question that the close routes ask. Enter, on
    // the main keys or the keypad, ends with IDOK and Esc with IDCANCEL, whether or not there are
    // results or a file is being read.
    void keysCloseAtOnce_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<WorkerState>("state");
        QTest::addColumn<int>("result");
        QTest::newRow("Enter, nothing hashed")
            << int(Qt::Key_Return) << WorkerState::NothingHashed << IDOK;
        QTest::newRow("Esc, nothing hashed")
            << int(Qt::Key_Escape) << WorkerState::NothingHashed << IDCANCEL;
        QTest::newRow("Enter, hashed") << int(Qt::Key_Return) << WorkerState::Hashed << IDOK;
        QTest::newRow("keypad Enter, hashed") << int(Qt::Key_Enter) << WorkerState::Hashed << IDOK;
        QTest::newRow("Esc, hashed") << int(Qt::Key_Escape) << WorkerState::Hashed << IDCANCEL;
        QTest::newRow("Enter, hashing") << int(Qt::Key_Return) << WorkerState::Hashing << IDOK;
        QTest::newRow("Esc, hashing") << int(Qt::Key_Escape) << WorkerState::Hashing << IDCANCEL;
    }

    void keysCloseAtOnce()
    {
        QFETCH(int, key);
        QFETCH(WorkerState, state);
        QFETCH(int, result);
        CKelomd5Dlg dlg;
        if (state == WorkerState::Hashed)
        {
            QVERIFY(WriteFile(Path("a.txt"), "aaa"));
            dlg.EnqueuePath(Path("a.txt").c_str());
        }
        if (state == WorkerState::Hashing)
        {
            // A sparse file reports its full size, here 2,147,483,648 bytes, without filling the
            // disk. It keeps the worker reading while the key is pressed.
            QVERIFY(MakeSparseFile(Path("big.bin"), kBigFileBytes));
            dlg.EnqueuePath(Path("big.bin").c_str());
        }
        // Any box would be cancelled, and the window would stay.
        BoxAnswerer anyBox(ClickButton(QMessageBox::Cancel));
        const INT_PTR nResult = RunModal(
            dlg,
            [&](QDialog* pWindow)
            {
                if (state == WorkerState::Hashed)
                    QTRY_COMPARE_WITH_TIMEOUT(PaneLines(pWindow), 1, kWaitMs);
                // The path in the field shows that the worker has taken the file. Pressing the key
                // earlier would test a window that is still idle.
                if (state == WorkerState::Hashing)
                    QTRY_COMPARE_WITH_TIMEOUT(CurrentFile(pWindow)->text(),
                                              QString::fromStdString(Path("big.bin")), kWaitMs);
                // The user has clicked into the results, which have no use for the key.
                ResultsView* pPane = Pane(pWindow);
                pPane->setFocus();
                QTest::keyClick(pPane, Qt::Key(key));
                // Checked without waiting: the window has to be gone by the time the key event has
                // been handled.
                QVERIFY(!pWindow->isVisible());
            });
        // Checked after the dialog has ended, so a box raised during closing would be noticed as
        // well.
        QVERIFY(!anyBox.Seen());
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(nResult, INT_PTR(result));
    }

    void layoutFollowsResize()
    {
        struct Expectation
        {
            int nID;
            int dx; // the move
            int dy;
            int dw; // the growth
            int dh;
        };
        // For a window 100 wider and 50 taller: the results grow both ways, the progress bar and
        // path field only get wider, the buttons follow the bottom right corner, and the game icon
        // and label follow the right edge.
        const Expectation kExpected[] = {
            {IDC_RESULT_EDIT, 0, 0, 100, 50}, {IDC_PROGRESS, 0, 0, 100, 0},
            {IDC_CURRENT_FILE, 0, 0, 100, 0}, {IDC_COPY, 100, 50, 0, 0},
            {IDC_EXIT, 100, 50, 0, 0},        {IDC_GAME_ICON, 100, 0, 0, 0},
            {IDC_GAME_LABEL, 100, 0, 0, 0},
        };

        CKelomd5Dlg dlg;
        RunModal(dlg,
                 [&](QDialog* pWindow)
                 {
                     const QSize initial = pWindow->size();
                     // The tracking size covers the frame, as the system's does: the
                     // whole window shrinks no further than the first client area.
                     const QSize frame = pWindow->frameGeometry().size() - initial;
                     // With a first size of 400 by 300 and a frame adding 8 by 30, the minimum
                     // must be 392 by 270. Where no frame is drawn the difference is zero and the
                     // minimum equals the first size.
                     QCOMPARE(pWindow->minimumSize() + frame, initial);
                     std::vector<QRect> before;
                     for (const Expectation& e : kExpected)
                     {
                         QWidget* pControl = Control<QWidget>(pWindow, e.nID);
                         QVERIFY2(pControl, qPrintable(QString::number(e.nID)));
                         // Stored in the order of kExpected, since the loops below use one index
                         // for both.
                         before.push_back(pControl->geometry());
                     }

                     pWindow->resize(initial + QSize(100, 50));
                     QTRY_COMPARE_WITH_TIMEOUT(pWindow->size(), initial + QSize(100, 50), kWaitMs);
                     for (size_t i = 0; i < std::size(kExpected); ++i)
                     {
                         const Expectation& e = kExpected[i];
                         // The rectangle is moved first, then its right and bottom edges are
                         // pushed out. A control at (10, 200) sized 80 by 24 with the values 100,
                         // 50, 0, 0 is expected at (110, 250) with its size unchanged.
                         const QRect expected =
                             before[i].translated(e.dx, e.dy).adjusted(0, 0, e.dw, e.dh);
                         QCOMPARE(Control<QWidget>(pWindow, e.nID)->geometry(), expected);
                     }

                     // Going back must restore each rectangle exactly, so a layout that adds up
                     // rounded steps would be caught here.
                     pWindow->resize(initial);
                     QTRY_COMPARE_WITH_TIMEOUT(pWindow->size(), initial, kWaitMs);
                     for (size_t i = 0; i < std::size(kExpected); ++i)
                         QCOMPARE(Control<QWidget>(pWindow, kExpected[i].nID)->geometry(),
                                  before[i]);
                     QCOMPARE(pWindow->minimumSize() + frame, initial);
                 });
    }

    void aboutBox_data()
    {
        QTest::addColumn<AboutClose>("closeBy");
        QTest::newRow("Enter") << AboutClose::Enter;
        QTest::newRow("Esc") << AboutClose::Escape;
        QTest::newRow("OK button") << AboutClose::OkButton;
    }

    // Opens the About box from the system menu, clicks its icon twice, closes it in the way the
    // row names, and checks that the main window is as it was before.
    void aboutBox()
    {
        QFETCH(AboutClose, closeBy);
        QVERIFY(WriteFile(Path("a.txt"), "aaa"));
        CKelomd5Dlg dlg;
        dlg.EnqueuePath(Path("a.txt").c_str());

        // The handler below only records into these variables, and the checks follow in the main
        // lambda once the box is gone. A check failing inside the handler would return early and
        // leave the box open.
        QString title;
        QList<QUrl> urlsAfterClicks;
        bool bOpenAfterClicks = false;
        bool bClosed = false;
        ModalWatcher about([](QWidget* pModal) { return IsDialog(pModal, IDD_ABOUTBOX); },
                           [&](QWidget* pModal)
                           {
                               auto* pAbout = static_cast<QDialog*>(pModal);
                               title = pAbout->windowTitle();
                               // If the icon is missing, nothing is clicked, and the comparison
                               // with two recorded addresses further down fails.
                               if (QLabel* pIcon = Control<QLabel>(pAbout, IDC_MAKER_ICON))
                               {
                                   QTest::mouseClick(pIcon, Qt::LeftButton);
                                   QTest::mouseClick(pIcon, Qt::LeftButton);
                               }
                               urlsAfterClicks = m_browser.m_urls;
                               bOpenAfterClicks = pAbout->isVisible();
                               switch (closeBy)
                               {
                               case AboutClose::Enter:
                                   QTest::keyClick(pAbout, Qt::Key_Return);
                                   break;
                               case AboutClose::Escape:
                                   QTest::keyClick(pAbout, Qt::Key_Escape);
                                   break;
                               case AboutClose::OkButton:
                                   if (QPushButton* pOk = Control<QPushButton>(pAbout, IDOK))
                                       QTest::mouseClick(pOk, Qt::LeftButton);
                                   break;
                               }
                               bClosed = !pAbout->isVisible();
                               // Last resort: if the chosen way did not close the box, it is
                               // closed here so the test can go on and report bClosed as false
                               // instead of hanging.
                               if (!bClosed)
                                   pAbout->done(IDCANCEL);
                           });

        RunModal(dlg,
                 [&](QDialog* pWindow)
                 {
                     QTRY_COMPARE_WITH_TIMEOUT(PaneLines(pWindow), 1, kWaitMs);
                     const QString text = Pane(pWindow)->Text();

                     QMenu* pMenu = OpenSystemMenu(pWindow);
                     QVERIFY(pMenu);
                     const QList<QAction*> actions = pMenu->actions();
                     QVERIFY(actions.size() >= 2);
                     QCOMPARE(actions.last()->text(),
                              QStringLiteral("&关于Kelo MD5 计算工具 v1.0.3"));
                     // The action carries its command number as data. This ties the visible text
                     // to the command chosen below.
                     QCOMPARE(actions.last()->data().toULongLong(), qulonglong(IDM_ABOUTBOX));
                     QVERIFY(actions[actions.size() - 2]->isSeparator());
                     // The menu was opened just to be inspected and is closed before the command
                     // is chosen through the helper.
                     pMenu->close();

                     QVERIFY(ChooseSystemMenuItem(pWindow, IDM_ABOUTBOX));
                     QTRY_VERIFY_WITH_TIMEOUT(about.Seen(), kWaitMs);
                     QTRY_VERIFY_WITH_TIMEOUT(!VisibleDialog(IDD_ABOUTBOX), kWaitMs);
                     QCOMPARE(title, QStringLiteral("关于 Kelo MD5 计算工具 v1.0.3"));
                     const QUrl makerHome(QStringLiteral(KELOMD5_MAKER_HOME));
                     // Two clicks must give two openings of the same address: the first neither
                     // disables the icon nor closes the box.
                     QCOMPARE(urlsAfterClicks, QList<QUrl>({makerHome, makerHome}));
                     QVERIFY(bOpenAfterClicks);
                     QVERIFY(bClosed);

                     QVERIFY(pWindow->isVisible());
                     QCOMPARE(Pane(pWindow)->Text(), text);
                     // Opening and closing the About box must not count as copying or clear the
                     // results.
                     QCOMPARE(ExitTextCancelled(pWindow), kExitHashed);
                 });
    }

    void gameIconOpensGameSite()
    {
        CKelomd5Dlg dlg;
        RunModal(dlg,
                 [&](QDialog* pWindow)
                 {
                     QLabel* pIcon = Control<QLabel>(pWindow, IDC_GAME_ICON);
                     QVERIFY(pIcon);
                     QTest::mouseClick(pIcon, Qt::LeftButton);
                     // One click opens one address. The comparison covers the whole list, so a
                     // second opening would fail as well.
                     QCOMPARE(m_browser.m_urls,
                              QList<QUrl>({QUrl(QStringLiteral(KELOMD5_GAME_SITE))}));
                     QVERIFY(pWindow->isVisible());
                 });
    }
};

// Supplies main() with a QApplication and runs the private slots. The moc output is included below
// because the class with Q_OBJECT is defined in a source file, not in a header.
QTEST_MAIN(MainDialogTest)
#include "main_dialog_test.moc"

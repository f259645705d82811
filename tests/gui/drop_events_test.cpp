// What the main window tells a drag's sender, at every step of the drag, and
// what it queues: a drop is taken, as a copy, exactly when its list of addresses
// names a local file, and then every such file is hashed.
#include "framework/qt/results_view.h"
#include "gui_test_base.h"
#include "sent_mime_data.h"

#include <QLineEdit>

using namespace gui_test;

namespace
{
// What the window answered at each step of one drag.
struct Answers
{
    bool bEnter;
    bool bMove;
    bool bDrop;
    Qt::DropAction dropAction;
};

// Enters, moves over and drops on the window, as a sender offering possible with
// the user holding modifiers.
Answers Drag(QWidget* pWindow, const QByteArray& uriList,
             Qt::DropActions possible = Qt::CopyAction | Qt::MoveAction,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    SentMimeData mimeData(QStringLiteral("text/uri-list"), uriList);
    const QPoint pos = pWindow->rect().center();
    QDragEnterEvent enter(pos, possible, &mimeData, Qt::LeftButton, modifiers);
    QApplication::sendEvent(pWindow, &enter);
    QDragMoveEvent move(pos, possible, &mimeData, Qt::LeftButton, modifiers);
    QApplication::sendEvent(pWindow, &move);
    QDropEvent drop(pos, possible, &mimeData, Qt::LeftButton, modifiers);
    QApplication::sendEvent(pWindow, &drop);
    return {enter.isAccepted(), move.isAccepted(), drop.isAccepted(), drop.dropAction()};
}

QString PaneText(const QWidget* pWindow)
{
    return Control<ResultsView>(pWindow, IDC_RESULT_EDIT)->Text();
}
} // namespace

class DropEventsTest : public GuiTestBase
{
    Q_OBJECT

private slots:
    void whatSendersWriteIsTakenAsACopy()
    {
        for (const char* pszName : {"a", "b", "c", "d"})
            QVERIFY(WriteFile(Path(pszName), pszName));
        const QByteArray a = QByteArray::fromStdString(Path("a"));
        const QByteArray b = QByteArray::fromStdString(Path("b"));
        const QByteArray c = QByteArray::fromStdString(Path("c"));
        // Each address in a form some sender writes; lines ended three ways.
        const QByteArray uriList = "FILE://" + a + "\n# a comment\nfile:" + b +
                                   "\rhttps://example.com/x\r\nfile://localhost" + c + "\r\n" +
                                   FileUri(Path("d"));

        CKelomd5Dlg dlg;
        RunModal(
            dlg,
            [&](QDialog* pWindow)
            {
                // Shift proposes a move; taken as one, the sender would remove the files.
                const Answers answers =
                    Drag(pWindow, uriList, Qt::CopyAction | Qt::MoveAction, Qt::ShiftModifier);
                QVERIFY(answers.bEnter);
                QVERIFY(answers.bMove);
                QVERIFY(answers.bDrop);
                QCOMPARE(answers.dropAction, Qt::CopyAction);
                QTRY_COMPARE_WITH_TIMEOUT(PaneText(pWindow).count(QLatin1Char('\n')), 4, kWaitMs);
                QStringList lines = PaneText(pWindow).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                lines.sort();
                QStringList expected;
                for (const char* pszName : {"a", "b", "c", "d"})
                    expected << PaneLine(pszName, QString::fromLatin1(pszName)).chopped(1);
                expected.sort();
                QCOMPARE(lines, expected);
            });
    }

    void dropNamingNoLocalFileIsRefused_data()
    {
        QTest::addColumn<QByteArray>("prefix");
        QTest::addColumn<QByteArray>("suffix");
        QTest::addColumn<int>("possible");
        const int copyOrMove = Qt::CopyAction | Qt::MoveAction;
        QTest::newRow("a query and a fragment")
            << QByteArray("file://") << QByteArray("?query#fragment\r\n") << copyOrMove;
        QTest::newRow("another host")
            << QByteArray("file://elsewhere") << QByteArray("\r\n") << copyOrMove;
        QTest::newRow("a comment") << QByteArray("#file://") << QByteArray("\r\n") << copyOrMove;
        QTest::newRow("a sender that only moves")
            << QByteArray("file://") << QByteArray("\r\n") << int(Qt::MoveAction);
    }

    void dropNamingNoLocalFileIsRefused()
    {
        QFETCH(QByteArray, prefix);
        QFETCH(QByteArray, suffix);
        QFETCH(int, possible);
        // Each drop names a real file, which must not be hashed through it.
        QVERIFY(WriteFile(Path("real"), "real"));
        const QByteArray path = QByteArray::fromStdString(Path("real"));

        CKelomd5Dlg dlg;
        RunModal(dlg,
                 [&](QDialog* pWindow)
                 {
                     const Answers answers =
                         Drag(pWindow, prefix + path + suffix, Qt::DropActions(possible));
                     QVERIFY(!answers.bEnter);
                     QVERIFY(!answers.bMove);
                     QVERIFY(!answers.bDrop);
                     // Had that drop queued the file, the idle worker would have taken
                     // it at once, ahead of this one.
                     QVERIFY(Drag(pWindow, FileUri(Path("real"))).bDrop);
                     QTRY_COMPARE_WITH_TIMEOUT(
                         Control<QLineEdit>(pWindow, IDC_CURRENT_FILE)->text(), kAllDone, kWaitMs);
                     QCOMPARE(PaneText(pWindow), PaneLine("real", QStringLiteral("real")));
                 });
    }
};

QTEST_MAIN(DropEventsTest)
#include "drop_events_test.moc"

// The results pane on its own, as the user and the program use it: selecting
// part of a line with the mouse and the keyboard copies exactly that part,
// positions follow the edit controls' rules, text arriving moves neither the
// selection nor a view that is not at the end, and a million lines are all
// kept and copied whole.
#include "framework/qt/results_view.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QtTest>

#include <memory>
#include <string>

namespace
{
const char kSpace[] = "\xE3\x80\x80"; // U+3000 in UTF-8

std::string Digest(int n)
{
    std::string digest = std::to_string(n);
    return std::string(32 - digest.size(), 'a') + digest;
}

std::string Line(int n, const std::string& name)
{
    return Digest(n) + kSpace + name + "\r\n";
}

QString Clipboard()
{
    return QGuiApplication::clipboard()->text();
}

class ResultsViewTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ResultsView> m_pView;

    // A pane of the main window's size and font with three result lines.
    ResultsView& View()
    {
        m_pView = std::make_unique<ResultsView>();
        QFont font(QStringLiteral("FixedSye"));
        font.setPointSize(10);
        m_pView->setFont(font);
        m_pView->resize(500, 200);
        m_pView->show();
        [this] { QVERIFY(QTest::qWaitForWindowExposed(m_pView.get())); }();
        m_pView->AppendText(Line(1, "first.txt") + Line(2, "第二个.txt") + Line(3, "third"));
        return *m_pView;
    }

    // The center of the caret's place at a position, in the viewport.
    QPoint At(long nPosition) const { return m_pView->CursorRect(nPosition).center(); }

private slots:
    void initTestCase() { QGuiApplication::clipboard()->clear(); }
    void cleanup() { m_pView.reset(); }

    // The line break counts one: the second line starts at 32 + 1 + 9 + 1.
    void positionsFollowTheEditRules_data()
    {
        QTest::addColumn<int>("nStart");
        QTest::addColumn<int>("nEnd");
        QTest::addColumn<int>("nSelStart");
        QTest::addColumn<int>("nSelEnd");
        QTest::addColumn<QString>("text");
        const int nEnd = 43 + 41 + 39;
        const QString second =
            QString::fromStdString(Digest(2)) + QChar(0x3000) + QStringLiteral("第二个.txt");
        // clang-format off
        QTest::newRow("all")                << 0  << -1  << 0   << nEnd << QString();
        QTest::newRow("none, caret at end") << -1 << 5   << nEnd << nEnd << QString();
        QTest::newRow("none, both -1")      << -1 << -1  << nEnd << nEnd << QString();
        QTest::newRow("second line")        << 43 << 83  << 43  << 83   << second;
        QTest::newRow("backwards")          << 83 << 43  << 43  << 83   << second;
        QTest::newRow("over a line break")  << 41 << 45  << 41  << 45   << QStringLiteral("t\r\naa");
        QTest::newRow("past the end")       << 120 << 999 << 120 << nEnd << QStringLiteral("rd\r\n");
        QTest::newRow("empty")              << 10 << 10  << 10  << 10   << QString();
        // clang-format on
    }
    void positionsFollowTheEditRules()
    {
        QFETCH(int, nStart);
        QFETCH(int, nEnd);
        QFETCH(int, nSelStart);
        QFETCH(int, nSelEnd);
        QFETCH(QString, text);
        ResultsView& view = View();
        view.Select(nStart, nEnd);
        QCOMPARE(view.SelectionStart(), long(nSelStart));
        QCOMPARE(view.SelectionEnd(), long(nSelEnd));
        if (nStart == 0 && nEnd == -1)
            text = view.Text().replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        QCOMPARE(QString::fromStdString(view.SelectedText("\r\n")), text);
    }

    // One digest alone, picked with the mouse three ways, is copied exactly.
    void mouseSelectsPartOfALine()
    {
        ResultsView& view = View();
        const QString digest = QString::fromStdString(Digest(2));
        QWidget* pViewport = view.viewport();

        QTest::mouseDClick(pViewport, Qt::LeftButton, Qt::NoModifier, At(43 + 10));
        QCOMPARE(QString::fromStdString(view.SelectedText("\r\n")), digest);

        QTest::mousePress(pViewport, Qt::LeftButton, Qt::NoModifier, At(43));
        QTest::mouseMove(pViewport, At(43 + 20));
        QTest::mouseMove(pViewport, At(43 + 32));
        QTest::mouseRelease(pViewport, Qt::LeftButton, Qt::NoModifier, At(43 + 32));
        QCOMPARE(view.Anchor(), 43L);
        QCOMPARE(view.Caret(), 75L);
        view.Copy();
        QCOMPARE(Clipboard(), digest);

        // Into the Chinese name, and on with Shift and a click.
        QTest::mouseClick(pViewport, Qt::LeftButton, Qt::NoModifier, At(43 + 30));
        QTest::mouseClick(pViewport, Qt::LeftButton, Qt::ShiftModifier, At(43 + 35));
        QCOMPARE(QString::fromStdString(view.SelectedText("\r\n")),
                 digest.right(2) + QChar(0x3000) + QStringLiteral("第二"));
    }

    void keyboardSelects()
    {
        ResultsView& view = View();
        view.setFocus();
        view.Select(43, 43);
        QTest::keyClick(&view, Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(QString::fromStdString(view.SelectedText("\n")),
                 QString::fromStdString(Digest(2)) + QChar(0x3000) + QStringLiteral("第二个.txt"));
        QTest::keyClick(&view, Qt::Key_Left, Qt::ShiftModifier);
        QTest::keyClick(&view, Qt::Key_Left, Qt::ShiftModifier | Qt::ControlModifier);
        QCOMPARE(view.Caret(), 43L + 32 + 1 + 3 + 1);
        QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(view.Anchor(), 43L);
        QVERIFY(view.Caret() > 84 && view.Caret() <= 84 + 38);
        QTest::keyClick(&view, Qt::Key_Home, Qt::ShiftModifier | Qt::ControlModifier);
        QCOMPARE(view.SelectionStart(), 0L);
        QCOMPARE(view.SelectionEnd(), 43L);
        // An arrow without Shift leaves the selection at its side.
        QTest::keyClick(&view, Qt::Key_Right);
        QVERIFY(!view.HasSelection());
        QCOMPARE(view.Caret(), 43L);
        QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(&view, Qt::Key_Up, Qt::ShiftModifier);
        QCOMPARE(view.Caret(), 1L);

        QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(Clipboard(), view.Text());
        QCOMPARE(view.SelectionEnd(), 43L + 41 + 39);
    }

    // Enter and Esc are the dialog's: the pane leaves them to its parent.
    void leavesTheDialogsKeys()
    {
        ResultsView& view = View();
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_F4})
        {
            QKeyEvent event(QEvent::KeyPress, key,
                            key == Qt::Key_F4 ? Qt::AltModifier : Qt::NoModifier);
            QApplication::sendEvent(&view, &event);
            QVERIFY(!event.isAccepted());
        }
    }

    void contextMenuCopiesAndSelectsAll()
    {
        ResultsView& view = View();
        view.Select(0, 5);
        const QPoint point = At(2);
        QContextMenuEvent event(QContextMenuEvent::Mouse, point,
                                view.viewport()->mapToGlobal(point));
        QApplication::sendEvent(view.viewport(), &event);
        QMenu* pMenu = view.findChild<QMenu*>(QStringLiteral("resultsMenu"));
        QVERIFY(pMenu);
        QCOMPARE(pMenu->actions().size(), 3);
        QAction* pCopy = pMenu->actions().front();
        QAction* pSelectAll = pMenu->actions().back();
        QVERIFY(pCopy->isEnabled());
        pCopy->trigger();
        QCOMPARE(Clipboard(), QStringLiteral("aaaaa"));
        pSelectAll->trigger();
        QCOMPARE(view.SelectionStart(), 0L);
        QCOMPARE(view.SelectionEnd(), long(view.Text().size()));
        pMenu->close();
    }

    // A view at the end follows new lines; one scrolled back stays, and the
    // user's selection stays wherever the view is.
    void viewFollowsOnlyAtTheEnd()
    {
        ResultsView& view = View();
        QScrollBar* pBar = view.verticalScrollBar();
        std::string more;
        for (int n = 0; n < 100; ++n)
            more += Line(n, "more");
        view.AppendText(more);
        QVERIFY(pBar->maximum() > 50);
        QCOMPARE(pBar->value(), pBar->maximum());

        view.Select(45, 50);
        view.AppendText(more);
        QCOMPARE(pBar->value(), pBar->maximum());
        QCOMPARE(view.Anchor(), 45L);
        QCOMPARE(view.Caret(), 50L);

        pBar->setValue(10);
        const int nMaximum = pBar->maximum();
        view.AppendText(more);
        QVERIFY(pBar->maximum() > nMaximum);
        QCOMPARE(pBar->value(), 10);
        QCOMPARE(view.SelectionStart(), 45L);
        QCOMPARE(view.SelectionEnd(), 50L);
        QCOMPARE(view.LineCount(), qsizetype(3 + 300 + 1));
    }

    // What the program writes besides result lines: a replacement of the
    // selection, a name that is not UTF-8, each kind of line break.
    void replacementsAndOddText()
    {
        ResultsView& view = View();
        view.Select(43, 75);
        view.ReplaceSelection("X\r\nY");
        QCOMPARE(view.Caret(), 43L + 3);
        QVERIFY(!view.HasSelection());
        QCOMPARE(view.Text().split(u'\n').at(1), QStringLiteral("X"));
        QCOMPARE(view.Text().split(u'\n').at(2),
                 QStringLiteral("Y") + QChar(0x3000) + QStringLiteral("第二个.txt"));

        view.SetText("a\rb\nc\r\nd\xFF"
                     "e");
        QCOMPARE(view.Text(), QStringLiteral("a\nb\nc\nd") + QChar(QChar::ReplacementCharacter) +
                                  QStringLiteral("e"));
        QCOMPARE(view.Caret(), 0L);
        view.Select(-1, -1);
        // Outside the BMP: two units in a position.
        view.ReplaceSelection("\xF0\x9F\x98\x80z");
        QCOMPARE(view.SelectionEnd(), 6L + 3 + 2 + 1);
        view.Select(11, 12);
        QCOMPARE(view.SelectedText("\r\n"), std::string("z"));
        view.SetText("");
        QCOMPARE(view.LineCount(), qsizetype(1));
        QCOMPARE(view.SelectionEnd(), 0L);
    }

    // A name cannot rearrange its line: the controls that would reorder it
    // show, so every character stands where its position says, clicks land
    // there, and the copy is the stored bytes. Right-to-left letters still
    // read right to left. The digest is all digits, so the name's letters
    // are the line's first strong ones.
    void nameCannotReorderItsLine_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("nRightToLeft"); // letters at the name's start
        // clang-format off
        QTest::newRow("override")  << QStringLiteral("mix\u202Eevil.txt")    << 0;
        QTest::newRow("isolate")   << QStringLiteral("a\u20671.exe\u2069z") << 0;
        QTest::newRow("every one") << QStringLiteral("a\u061Cb\u200Ec\u200F1d\u202Ae\u202Bf\u202Cg"
                                                     "\u202Dh\u202Ei\u2066j\u20672k\u2068l\u2069m") << 0;
        QTest::newRow("Hebrew")    << QStringLiteral("\u05E9\u05DC\u05D5\u05DD.txt") << 4;
        // clang-format on
    }
    void nameCannotReorderItsLine()
    {
        QFETCH(QString, name);
        QFETCH(int, nRightToLeft);
        ResultsView& view = View();
        const QString line =
            QStringLiteral("01234567890123456789012345678901") + QChar(0x3000) + name;
        const QByteArray bytes = line.toUtf8();
        view.SetText(bytes.toStdString());
        const long nName = 33;
        const long nEnd = long(line.size());
        for (long n = 0; n < nEnd; ++n)
        {
            const int x = view.CursorRect(n).x();
            const int xNext = view.CursorRect(n + 1).x();
            if (n > nName && n + 1 < nName + nRightToLeft)
                QVERIFY2(xNext < x, qPrintable(QString::number(n)));
            else if (nRightToLeft == 0 || (n != nName && n + 1 != nName + nRightToLeft))
                QVERIFY2(xNext > x, qPrintable(QString::number(n)));
        }
        // Clicks come back as the positions they aimed at, away from where
        // runs of either direction meet.
        QWidget* pViewport = view.viewport();
        for (long n = 0; n <= nEnd; ++n)
        {
            if (nRightToLeft > 0 && (n == nName || n == nName + nRightToLeft))
                continue;
            QTest::mouseClick(pViewport, Qt::LeftButton, Qt::NoModifier, At(n));
            QVERIFY2(view.Caret() == n, qPrintable(QString::number(n)));
        }
        QTest::mousePress(pViewport, Qt::LeftButton, Qt::NoModifier, At(1));
        QTest::mouseMove(pViewport, At(nEnd));
        QTest::mouseRelease(pViewport, Qt::LeftButton, Qt::NoModifier, At(nEnd));
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain")),
                 bytes.mid(1));
    }

    // A marked line is drawn in its colour, the others as before; the text does
    // not change, and a mark goes with its line when the text is replaced.
    void marksColourTheirLinesOnly()
    {
        ResultsView& view = View();
        const QString text = view.Text();
        view.MarkLine(1, QColor(0xC0, 0, 0));
        view.MarkLine(7, QColor(0xC0, 0, 0)); // no such line
        QCOMPARE(view.Text(), text);
        QCOMPARE(view.LineCount(), qsizetype(4));
        const QImage image = view.viewport()->grab().toImage();
        auto redPixels = [&](long nLineStart)
        {
            const QRect row = view.CursorRect(nLineStart);
            int nRed = 0;
            for (int y = row.top(); y <= row.bottom(); ++y)
                for (int x = 0; x < image.width(); ++x)
                {
                    const QColor c = image.pixelColor(x, y);
                    nRed += c.red() > 120 && c.green() < 60 && c.blue() < 60;
                }
            return nRed;
        };
        QVERIFY(redPixels(0) == 0);
        QVERIFY(redPixels(43) > 50);
        QVERIFY(redPixels(43 + 41) == 0);

        view.SetText("");
        view.AppendText(Line(1, "a") + Line(2, "b"));
        QVERIFY(!view.LineMark(1).isValid());
    }

    void millionLinesAreKeptAndCopiedWhole()
    {
        const int kLines = 1000000;
        ResultsView& view = View();
        view.SetText("");
        std::string expected;
        std::string batch;
        for (int n = 0; n < kLines; ++n)
        {
            batch += Line(n, "file" + std::to_string(n % 977) + (n % 7 == 0 ? "文件" : ".bin"));
            if (batch.size() > 300000 || n + 1 == kLines)
            {
                view.AppendText(batch);
                expected += batch;
                batch.clear();
            }
        }
        QCOMPARE(view.LineCount(), qsizetype(kLines + 1));
        view.SelectAll();
        const std::string selected = view.SelectedText("\r\n");
        QVERIFY(selected == expected);
        view.Copy();
        std::string lf;
        lf.reserve(expected.size());
        for (char c : expected)
            if (c != '\r')
                lf += c;
        QVERIFY(Clipboard().toStdString() == lf);
        // The last line is drawn where the view ends.
        QCOMPARE(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
        QVERIFY(view.viewport()->rect().contains(view.CursorRect(view.SelectionEnd()).topLeft()));
    }
};
} // namespace

QTEST_MAIN(ResultsViewTest)
#include "results_view_test.moc"

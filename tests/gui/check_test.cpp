// Checking and saving through the system menu, as a user does it: the menu's
// items by mouse and keyboard, a digest on the clipboard, the results saved
// and checked again after files change, the file dialogs typed into, a save
// that fails, and closing in the middle of a check.
#include "framework/qt/results_view.h"
#include "gui_test_base.h"

#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>

#include <sys/resource.h>

#include <csignal>

using namespace gui_test;

namespace
{
const QString kExitHashed =
    QStringLiteral("不复制一下吗？\n这样下去就要退出了哦！\n\n确定要退出了嘛！");
const QString kExitCopied = QStringLiteral(
    "我知道我知道，你已经拷贝了计算结果\n\n但是这样就确定要退出了嘛不再和我玩一下？");
const QString kNothingOnClipboard =
    QStringLiteral("剪贴板里没有找到像 MD5 的东西哦\n先复制一个 32 位的 MD5 再来找我吧~");
const QColor kFailedLine(0xC0, 0, 0);

ResultsView* Pane(const QWidget* pWindow)
{
    return Control<ResultsView>(pWindow, IDC_RESULT_EDIT);
}

int PaneLines(const QWidget* pWindow)
{
    return static_cast<int>(Pane(pWindow)->Text().count(QLatin1Char('\n')));
}

QStringList MenuTexts(QMenu* pMenu)
{
    QStringList texts;
    for (QAction* pAction : pMenu->actions())
        texts << (pAction->isSeparator() ? QStringLiteral("-") : pAction->text());
    return texts;
}

QMenu* VisibleSystemMenu(QWidget* pWindow)
{
    for (QMenu* pMenu : pWindow->findChildren<QMenu*>(QStringLiteral("systemMenu")))
        if (pMenu->isVisible())
            return pMenu;
    return nullptr;
}

// Answers the next file dialog as a user would: what it offered, then the
// path typed into its name field and Enter.
class FileDialogAnswerer
{
public:
    explicit FileDialogAnswerer(QString path)
        : m_watcher([](QWidget* pModal) { return qobject_cast<QFileDialog*>(pModal) != nullptr; },
                    [this, path](QWidget* pModal)
                    {
                        auto* pDialog = static_cast<QFileDialog*>(pModal);
                        m_bSaving = pDialog->acceptMode() == QFileDialog::AcceptSave;
                        m_filters = pDialog->nameFilters();
                        auto* pName =
                            pDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                        if (!pName)
                        {
                            pDialog->reject();
                            return;
                        }
                        m_offered = pDialog->directory().filePath(pName->text());
                        pName->clear();
                        // Pasted whole: typed a key at a time, the dialog's
                        // completion rewrites a path as it grows.
                        pName->setText(path);
                        QTest::keyClick(pName, Qt::Key_Return);
                        if (pDialog->isVisible())
                            pDialog->reject();
                    })
    {
    }

    bool Seen() const { return m_watcher.Seen(); }
    bool Saving() const { return m_bSaving; }
    QString Offered() const { return m_offered; }
    QStringList Filters() const { return m_filters; }

private:
    bool m_bSaving = false;
    QString m_offered;
    QStringList m_filters;
    ModalWatcher m_watcher;
};

// Answers the next box of the program's own (its caption is the title) with
// OK, leaving any other, such as a file dialog's question, to another watcher.
class ProgramBox
{
public:
    ProgramBox()
        : m_watcher(
              [](QWidget* pModal)
              { return qobject_cast<QMessageBox*>(pModal) && pModal->windowTitle() == kTitle; },
              [this](QWidget* pModal)
              {
                  auto* pBox = static_cast<QMessageBox*>(pModal);
                  m_text = pBox->text();
                  pBox->button(QMessageBox::Ok)->click();
              })
    {
    }

    bool Seen() const { return m_watcher.Seen(); }
    QString Text() const { return Seen() ? m_text : QStringLiteral("<no box>"); }

private:
    QString m_text;
    ModalWatcher m_watcher;
};

// Answers the file dialog's question whether to replace a file.
class ReplaceAnswerer
{
public:
    ReplaceAnswerer()
        : m_watcher(
              [](QWidget* pModal)
              { return qobject_cast<QMessageBox*>(pModal) && pModal->windowTitle() != kTitle; },
              [](QWidget* pModal)
              { static_cast<QMessageBox*>(pModal)->button(QMessageBox::Yes)->click(); })
    {
    }

    bool Seen() const { return m_watcher.Seen(); }

private:
    ModalWatcher m_watcher;
};

QString Read(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
} // namespace

class CheckTest : public GuiTestBase
{
    Q_OBJECT

public:
    CheckTest() : GuiTestBase(Desktop::Chinese) {}

private:
    // Saves through the menu to path: the dialog's offer, and the box's text.
    QString SaveThroughMenu(QWidget* pWindow, const std::string& path, QString* pOffered = nullptr)
    {
        FileDialogAnswerer dialog(QString::fromStdString(path));
        ProgramBox box;
        if (!ChooseSystemMenuItem(pWindow, IDM_SAVE_RESULTS))
            return QStringLiteral("<no menu item>");
        if (!QTest::qWaitFor([&] { return box.Seen(); }, kWaitMs))
            return QStringLiteral("<no box>");
        if (pOffered)
            *pOffered = dialog.Offered();
        return box.Text();
    }

private slots:
    // The three items stand between Close and About, and the keys a keyboard
    // user has open the menu.
    void menuByMouseAndKeyboard()
    {
        CKelomd5Dlg dlg;
        RunModal(
            dlg,
            [&](QDialog* pWindow)
            {
                QMenu* pMenu = OpenSystemMenu(pWindow);
                QVERIFY(pMenu);
                const QStringList texts = MenuTexts(pMenu);
                pMenu->close();
                QCOMPARE(texts.mid(texts.size() - 6),
                         (QStringList{QStringLiteral("-"), QStringLiteral("校验剪贴板中的 MD5(&V)"),
                                      QStringLiteral("校验 MD5 文件(&F)…"),
                                      QStringLiteral("保存结果(&E)…"), QStringLiteral("-"),
                                      QStringLiteral("&关于") + kTitle}));

                const struct
                {
                    Qt::Key key;
                    Qt::KeyboardModifiers modifiers;
                } keys[] = {{Qt::Key_F10, Qt::ShiftModifier}, {Qt::Key_Space, Qt::AltModifier}};
                for (const auto& key : keys)
                {
                    pWindow->activateWindow();
                    QTest::keyClick(pWindow, key.key, key.modifiers);
                    QMenu* pKeyMenu = nullptr;
                    QVERIFY2(QTest::qWaitFor([&] { return pKeyMenu = VisibleSystemMenu(pWindow); }),
                             qPrintable(QKeySequence(key.key | key.modifiers).toString()));
                    // The access key picks the item: nothing is shown
                    // yet, so there is nothing to save.
                    BoxAnswerer box(ClickButton(QMessageBox::Ok));
                    QTest::keyClick(pKeyMenu, Qt::Key_E);
                    QTRY_VERIFY_WITH_TIMEOUT(box.Seen(), kWaitMs);
                    QVERIFY(box.Text().startsWith(QStringLiteral("亲，还没有可以保存的结果哦")));
                }
            });
    }

    // One digest copied from a web page, upper case in prose; then nothing
    // that looks like one.
    void clipboardAgainstShownResults()
    {
        QVERIFY(WriteFile(Path("a.txt"), "aaa"));
        QVERIFY(WriteFile(Path("b.txt"), "bbb"));
        CKelomd5Dlg dlg;
        dlg.EnqueuePath(m_dir->path().toStdString().c_str());
        RunModal(dlg,
                 [&](QDialog* pWindow)
                 {
                     QTRY_COMPARE_WITH_TIMEOUT(PaneLines(pWindow), 2, kWaitMs);
                     QGuiApplication::clipboard()->setText(
                         QStringLiteral("下载 MD5: ") +
                         QString::fromStdString(Md5Hex("bbb")).toUpper() +
                         QStringLiteral(" 请核对"));
                     BoxAnswerer found(ClickButton(QMessageBox::Ok));
                     QVERIFY(ChooseSystemMenuItem(pWindow, IDM_CHECK_CLIPBOARD));
                     QTRY_VERIFY_WITH_TIMEOUT(found.Seen(), kWaitMs);
                     QVERIFY2(found.Text().contains(QString::fromStdString(Path("b.txt"))),
                              qPrintable(found.Text()));
                     QVERIFY(!found.Text().contains(QStringLiteral("a.txt")));
                     QCOMPARE(found.Box().title, kTitle);

                     QGuiApplication::clipboard()->setText(QStringLiteral("没有摘要 1234"));
                     BoxAnswerer nothing(ClickButton(QMessageBox::Ok));
                     QVERIFY(ChooseSystemMenuItem(pWindow, IDM_CHECK_CLIPBOARD));
                     QTRY_VERIFY_WITH_TIMEOUT(nothing.Seen(), kWaitMs);
                     QCOMPARE(nothing.Text(), kNothingOnClipboard);
                 });
    }

    // Saved where the results lie, read back by md5sum; then one file changed
    // and another deleted, and the saved file checked: the box counts them and
    // the changed file's new line is marked.
    void saveThenCheckAfterChanges()
    {
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("目录/子目录")));
        QVERIFY(WriteFile(Path("目录/same.txt"), "same"));
        QVERIFY(WriteFile(Path("目录/子目录/changed.txt"), "before"));
        QVERIFY(WriteFile(Path("目录/deleted.txt"), "deleted"));
        QVERIFY(WriteFile(Path("目录/back\\slash.txt"), "escaped"));
        const std::string saved = Path("目录/目录.md5");
        CKelomd5Dlg dlg;
        dlg.EnqueuePath(Path("目录").c_str());
        RunModal(dlg,
                 [&](QDialog* pWindow)
                 {
                     QTRY_COMPARE_WITH_TIMEOUT(PaneLines(pWindow), 4, kWaitMs);
                     QString offered;
                     const QString savedText = SaveThroughMenu(pWindow, saved, &offered);
                     // Offered beside the results, named after their folder.
                     QCOMPARE(offered, QString::fromStdString(saved));
                     QVERIFY2(savedText.startsWith(QStringLiteral("我成功的保存了所有的结果")),
                              qPrintable(savedText));
                     QCOMPARE(ExitTextCancelled(pWindow), kExitCopied);
                     QProcess md5sum;
                     md5sum.setWorkingDirectory(QString::fromStdString(Path("目录")));
                     md5sum.start(QStringLiteral("md5sum"),
                                  {QStringLiteral("-c"), QStringLiteral("目录.md5")});
                     QVERIFY(md5sum.waitForFinished(kWaitMs));
                     QVERIFY2(md5sum.exitCode() == 0, md5sum.readAll().constData());
                     const QString listed = Read(saved);
                     QVERIFY2(listed.contains(QString::fromStdString(Md5Hex("same")) +
                                              QStringLiteral("  same.txt\n")) &&
                                  listed.contains(QStringLiteral("  子目录/changed.txt\n")),
                              qPrintable(listed));

                     QVERIFY(WriteFile(Path("目录/子目录/changed.txt"), "after"));
                     QVERIFY(std::remove(Path("目录/deleted.txt").c_str()) == 0);
                     const int nShown = PaneLines(pWindow);
                     FileDialogAnswerer open(QString::fromStdString(saved));
                     BoxAnswerer report(ClickButton(QMessageBox::Ok));
                     QVERIFY(ChooseSystemMenuItem(pWindow, IDM_CHECK_FILE));
                     QTRY_VERIFY_WITH_TIMEOUT(report.Seen(), kWaitMs);
                     QVERIFY(open.Seen() && !open.Saving());
                     QVERIFY(open.Filters().size() == 3);
                     const QString text = report.Text();
                     QVERIFY2(text.contains(QStringLiteral("对上了：2")) &&
                                  text.contains(QStringLiteral("对不上：1")) &&
                                  text.contains(QStringLiteral("找不到或读不了：1")) &&
                                  text.contains(QStringLiteral("changed.txt")) &&
                                  text.contains(QStringLiteral("deleted.txt")),
                              qPrintable(text));

                     // The three files still there were hashed again, in the list's
                     // order; the changed one's line is marked, no other.
                     ResultsView* pPane = Pane(pWindow);
                     QCOMPARE(PaneLines(pWindow), nShown + 3);
                     const QStringList lines = pPane->Text().split(u'\n');
                     for (int i = 0; i < nShown + 3; ++i)
                     {
                         const bool bChanged = i >= nShown && lines[i].endsWith(u"changed.txt");
                         QVERIFY2(pPane->LineMark(i) == (bChanged ? kFailedLine : QColor()),
                                  qPrintable(lines[i]));
                     }
                     QVERIFY(lines.filter(QStringLiteral("changed.txt")).size() == 2);
                 });
    }

    // The disk fills in the middle of the save: the box names the reason, the
    // file saved before is as it was, and the results count as not kept.
    void failedSaveKeepsTheOldFile()
    {
        QVERIFY(WriteFile(Path("a.txt"), std::string(100000, 'a')));
        QVERIFY(WriteFile(Path("results.md5"), "old\n"));
        CKelomd5Dlg dlg;
        for (int i = 0; i < 200; ++i)
            dlg.EnqueuePath(Path("a.txt").c_str());
        RunModal(dlg,
                 [&](QDialog* pWindow)
                 {
                     QTRY_COMPARE_WITH_TIMEOUT(PaneLines(pWindow), 200, kWaitMs);
                     std::signal(SIGXFSZ, SIG_IGN);
                     rlimit old;
                     QVERIFY(getrlimit(RLIMIT_FSIZE, &old) == 0);
                     rlimit limit = old;
                     limit.rlim_cur = 4096;
                     QVERIFY(setrlimit(RLIMIT_FSIZE, &limit) == 0);
                     // The name exists: Qt's dialog asks before replacing it.
                     ReplaceAnswerer replace;
                     const QString text = SaveThroughMenu(pWindow, Path("results.md5"));
                     setrlimit(RLIMIT_FSIZE, &old);
                     std::signal(SIGXFSZ, SIG_DFL);
                     QVERIFY(replace.Seen());
                     QVERIFY2(text.startsWith(QStringLiteral("呜呜，没能保存下来：文件太大了")),
                              qPrintable(text));
                     QCOMPARE(Read(Path("results.md5")), QStringLiteral("old\n"));
                     QCOMPARE(
                         QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
                         (QStringList{QStringLiteral("a.txt"), QStringLiteral("results.md5")}));
                     QCOMPARE(ExitTextCancelled(pWindow), kExitHashed);
                 });
    }

    // A check of a big file: the window answers while it runs, and closes at once.
    void closingDuringACheck()
    {
        QVERIFY(MakeSparseFile(Path("big.bin"), off_t(3) << 30));
        QVERIFY(WriteFile(Path("list.md5"), Md5Hex("x") + "  big.bin\n"));
        CKelomd5Dlg dlg;
        RunModal(dlg,
                 [&](QDialog* pWindow)
                 {
                     FileDialogAnswerer open(QString::fromStdString(Path("list.md5")));
                     QVERIFY(ChooseSystemMenuItem(pWindow, IDM_CHECK_FILE));
                     auto* pField = Control<QLineEdit>(pWindow, IDC_CURRENT_FILE);
                     QTRY_COMPARE_WITH_TIMEOUT(pField->text(),
                                               QString::fromStdString(Path("big.bin")), kWaitMs);
                     // The system menu still opens while the file is read.
                     QMenu* pMenu = OpenSystemMenu(pWindow);
                     QVERIFY(pMenu);
                     pMenu->close();
                     BoxAnswerer confirm(ClickButton(QMessageBox::Ok));
                     pWindow->close();
                     QVERIFY(WaitUntilFinished(pWindow));
                     QVERIFY(confirm.Seen());
                     QCOMPARE(PaneLines(pWindow), 0);
                 });
    }
};

QTEST_MAIN(CheckTest)
#include "check_test.moc"

// A picture of the main window with results, Chinese names among them, for a
// person to look at: whether the text renders is for the eye, not for a check.
#include "framework/qt/results_view.h"
#include "gui_test_base.h"

#include <QDir>
#include <QFontDatabase>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>

#include <iterator>

using namespace gui_test;

// Hashes four small files through the real dialog and saves its window as main_window.png. The
// paths are queued before the dialog runs; the grab waits first for the result lines, then for the
// final status text.
class ScreenshotTest : public GuiTestBase
{
    Q_OBJECT

public:
    ScreenshotTest() : GuiTestBase(Desktop::Chinese) {}

private slots:
    void mainWindowWithResults()
    {
        // Stops early, since without such a font the picture could not show the Chinese names
        // properly.
        QVERIFY2(!QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty(),
                 "no font for Chinese text (Debian: fonts-wqy-microhei)");
        const char* const kNames[] = {"readme.txt", "项目计划.docx", "照片 2024.jpg",
                                      "数据备份.zip"};
        CKelomd5Dlg dlg;
        for (const char* pszName : kNames)
        {
            // The name is part of the content, so the four digests differ.
            QVERIFY(WriteFile(Path(pszName), std::string("content of ") + pszName));
            dlg.EnqueuePath(Path(pszName).c_str());
        }

        const QString path = QStringLiteral(KELOMD5_SCREENSHOT_DIR "/main_window.png");
        RunModal(
            dlg,
            [&](QDialog* pWindow)
            {
                // One line break ends each result, so four names mean a count of 4.
                QTRY_COMPARE_WITH_TIMEOUT(
                    Control<ResultsView>(pWindow, IDC_RESULT_EDIT)->Text().count(QLatin1Char('\n')),
                    qsizetype(std::size(kNames)), kWaitMs);
                QTRY_COMPARE_WITH_TIMEOUT(Control<QLineEdit>(pWindow, IDC_CURRENT_FILE)->text(),
                                          kAllDone, kWaitMs);
                // QImage::save creates no missing folders.
                QVERIFY(QDir().mkpath(QStringLiteral(KELOMD5_SCREENSHOT_DIR)));
                const QImage image = pWindow->grab().toImage();
                // The grab is in device pixels: at a ratio of 2, an 500 by 300 window gives 1000
                // by 600.
                QCOMPARE(image.size(), pWindow->size() * pWindow->devicePixelRatio());
                QVERIFY(image.save(path));
            });
        qInfo("screenshot: %s", qPrintable(path));
    }
};

QTEST_MAIN(ScreenshotTest)
#include "screenshot_test.moc"

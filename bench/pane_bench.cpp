// The results pane alone, on Qt's offscreen platform: the pane the window uses
// (our own view over a compact store of the lines) against Qt's plain text
// widget tuned as far as it goes, given the same lines the same way. One pane
// per process, so that each one's peak memory is its own.
//
//   pane_bench --pane view|plain [--lines N] [--batch N]
//
// Lines arrive as the channel brings them, many in one insertion per frame
// (--batch, 5,000 by default) and the pane is repainted after each, following
// the end; then, with every line in, the window is resized and the pane
// scrolled, and everything is selected, read and copied as Copy does.
//
// Output, one line of "name value" pairs:
//   pane lines batch lines_per_second cpu_ns_per_line max_insert_ms base_rss_kib
//   peak_rss_kib resize_ms resize_max_ms scroll_ms scroll_max_ms copy_ms
//   copy_peak_rss_kib copied_lines copied_intact
// (rates and times by wall clock; resize_ms and scroll_ms are medians;
// max_insert_ms is the longest insertion with its repaint, which is how long
// the window thread stalls while lines arrive; peak_rss_kib is the whole
// process's peak before the copy).
#include "framework/qt/results_view.h"
#include "hashing/result_line.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

long PeakRssKib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long RssKib()
{
    long nPages = 0;
    long nResident = 0;
    if (FILE* pFile = fopen("/proc/self/statm", "r"))
    {
        if (fscanf(pFile, "%ld %ld", &nPages, &nResident) != 2)
            nResident = 0;
        fclose(pFile);
    }
    return nResident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Result lines as the worker writes them: 32 hex digits, the ideographic
// space, a name of 10 to 40 bytes (every seventh one Chinese), CR LF.
class Lines
{
public:
    std::string Next()
    {
        std::string line;
        static const char kHex[] = "0123456789abcdef";
        for (int i = 0; i < 32; ++i)
            line += kHex[Random() & 15];
        line += kIdeographicSpace;
        const int nLength = 10 + static_cast<int>(Random() % 31);
        if (m_nCount % 7 == 0)
        {
            // Three bytes a character in UTF-8.
            while (static_cast<int>(line.size()) < 32 + 3 + nLength - 3)
                line += "\xE6\x96\x87";
            line += ".txt";
        }
        else
        {
            static const char kName[] = "abcdefghijklmnopqrstuvwxyz0123456789_-";
            for (int i = 0; i < nLength - 4; ++i)
                line += kName[Random() % (sizeof kName - 1)];
            line += ".bin";
        }
        ++m_nCount;
        // What the pane should hold: a hash of the lines with LF between them.
        for (char c : line)
            Mix(static_cast<unsigned char>(c));
        Mix('\n');
        line += "\r\n";
        return line;
    }
    uint64_t Hash() const { return m_nHash; }

private:
    uint64_t Random()
    {
        m_nState ^= m_nState << 13;
        m_nState ^= m_nState >> 7;
        m_nState ^= m_nState << 17;
        return m_nState;
    }
    void Mix(unsigned char c) { m_nHash = (m_nHash ^ c) * 0x100000001b3ULL; }

    uint64_t m_nState = 0x9E3779B97F4A7C15ULL;
    uint64_t m_nHash = 0xcbf29ce484222325ULL;
    long m_nCount = 0;
};

uint64_t HashText(const QByteArray& text)
{
    uint64_t nHash = 0xcbf29ce484222325ULL;
    for (char c : text)
        nHash = (nHash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    return nHash;
}

// What the window does with a pane: the operations the channel applies, and
// what Copy asks of it.
class Pane
{
public:
    virtual ~Pane() = default;
    virtual QAbstractScrollArea* Widget() = 0;
    // Text at the end, as the channel's AppendText brings it; the view follows
    // the end.
    virtual void Append(const std::string& text) = 0;
    // Select all, the selection's text with CR LF, the selection on the clipboard.
    virtual size_t SelectAllAndCopy() = 0;
};

class ViewPane : public Pane
{
public:
    QAbstractScrollArea* Widget() override { return &m_view; }
    void Append(const std::string& text) override { m_view.AppendText(text); }
    size_t SelectAllAndCopy() override
    {
        m_view.SelectAll();
        const size_t nSize = m_view.SelectedText("\r\n").size();
        m_view.Copy();
        return nSize;
    }

private:
    ResultsView m_view;
};

// Qt's widget with everything that helps: no undo, no wrapping, read-only,
// updates off while one batch goes in through one cursor.
class PlainPane : public Pane
{
public:
    PlainPane()
    {
        m_edit.setUndoRedoEnabled(false);
        m_edit.setLineWrapMode(QPlainTextEdit::NoWrap);
        m_edit.setReadOnly(true);
        m_edit.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    QAbstractScrollArea* Widget() override { return &m_edit; }
    void Append(const std::string& text) override
    {
        QString converted = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        converted.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QScrollBar* pBar = m_edit.verticalScrollBar();
        const bool bAtEnd = pBar->value() == pBar->maximum();
        m_edit.setUpdatesEnabled(false);
        QTextCursor end(m_edit.document());
        end.movePosition(QTextCursor::End);
        end.insertText(converted);
        if (bAtEnd)
            pBar->setValue(pBar->maximum());
        m_edit.setUpdatesEnabled(true);
    }
    size_t SelectAllAndCopy() override
    {
        QTextCursor all(m_edit.document());
        all.select(QTextCursor::Document);
        m_edit.setTextCursor(all);
        QString text = m_edit.textCursor().selectedText();
        QString withCrLf = text;
        const size_t nSize = withCrLf.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"))
                                 .toStdString()
                                 .size();
        text.replace(QChar::ParagraphSeparator, u'\n');
        QGuiApplication::clipboard()->setText(text);
        return nSize;
    }

private:
    QPlainTextEdit m_edit;
};

double Median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int Usage(const char* pszProgram)
{
    fprintf(stderr, "usage: %s --pane view|plain [--lines N] [--batch N]\n", pszProgram);
    return 2;
}
} // namespace

int main(int argc, char* argv[])
{
    const char* pszPane = nullptr;
    long nLines = 1000000;
    long nBatch = 5000;
    for (int i = 1; i < argc; ++i)
    {
        if (strcmp(argv[i], "--pane") == 0 && i + 1 < argc)
            pszPane = argv[++i];
        else if (strcmp(argv[i], "--lines") == 0 && i + 1 < argc)
            nLines = strtol(argv[++i], nullptr, 10);
        else if (strcmp(argv[i], "--batch") == 0 && i + 1 < argc)
            nBatch = strtol(argv[++i], nullptr, 10);
        else
            return Usage(argv[0]);
    }
    if (!pszPane || nLines <= 0 || nBatch <= 0)
        return Usage(argv[0]);
    QApplication app(argc, argv);

    // Before the pane, which leaves it as it goes.
    QWidget window;
    std::unique_ptr<Pane> pPane;
    if (strcmp(pszPane, "view") == 0)
        pPane = std::make_unique<ViewPane>();
    else if (strcmp(pszPane, "plain") == 0)
        pPane = std::make_unique<PlainPane>();
    else
        return Usage(argv[0]);

    // The pane as the main window has it: its font, the button face behind it,
    // about the size the dialog gives it.
    QAbstractScrollArea* pWidget = pPane->Widget();
    pWidget->setParent(&window);
    QFont font(QStringLiteral("FixedSye"));
    font.setPointSizeF(10);
    pWidget->setFont(font);
    QPalette palette = pWidget->palette();
    palette.setColor(QPalette::Base, QApplication::palette().color(QPalette::Button));
    pWidget->setPalette(palette);
    window.resize(720, 420);
    pWidget->setGeometry(10, 90, 700, 300);
    window.show();
    QApplication::processEvents();
    window.repaint();
    const long nBaseRss = RssKib();

    // Lines arriving: one insertion and one repaint a frame.
    Lines lines;
    QElapsedTimer clock;
    qint64 nInsertTime = 0;
    qint64 nMaxInsert = 0;
    double cpu = 0;
    for (long nDone = 0; nDone < nLines;)
    {
        std::string batch;
        const long nCount = std::min(nBatch, nLines - nDone);
        for (long i = 0; i < nCount; ++i)
            batch += lines.Next();
        nDone += nCount;
        const double cpuStart = CpuSeconds();
        clock.start();
        pPane->Append(batch);
        QApplication::sendPostedEvents();
        window.repaint();
        const qint64 nTime = clock.nsecsElapsed();
        cpu += CpuSeconds() - cpuStart;
        nInsertTime += nTime;
        nMaxInsert = std::max(nMaxInsert, nTime);
    }

    // With every line in: the user drags the window's edge and scrolls.
    std::vector<double> resizes;
    for (int i = 0; i < 10; ++i)
    {
        const int d = i % 2 == 0 ? 40 : -40;
        clock.start();
        window.resize(window.width() + d, window.height() + d / 2);
        pWidget->resize(pWidget->width() + d, pWidget->height() + d / 2);
        QApplication::sendPostedEvents();
        window.repaint();
        resizes.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    std::vector<double> scrolls;
    uint64_t nSeed = 12345;
    for (int i = 0; i < 20; ++i)
    {
        QScrollBar* pBar = pWidget->verticalScrollBar();
        nSeed = nSeed * 6364136223846793005ULL + 1442695040888963407ULL;
        const int nValue =
            pBar->minimum() +
            static_cast<int>((nSeed >> 33) %
                             static_cast<uint64_t>(pBar->maximum() - pBar->minimum() + 1));
        clock.start();
        pBar->setValue(nValue);
        QApplication::sendPostedEvents();
        window.repaint();
        scrolls.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    const long nPeakRss = PeakRssKib();

    clock.start();
    const size_t nSelectedBytes = pPane->SelectAllAndCopy();
    const double copyMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    const long nCopyPeakRss = PeakRssKib();

    // Every line is there and whole: the clipboard holds exactly what was sent.
    const QByteArray copied = QGuiApplication::clipboard()->text().toUtf8();
    const long nCopiedLines = static_cast<long>(copied.count('\n'));
    const bool bIntact = nCopiedLines == nLines && HashText(copied) == lines.Hash() &&
                         nSelectedBytes == static_cast<size_t>(copied.size() + nCopiedLines);

    printf("pane %s lines %ld batch %ld lines_per_second %.0f cpu_ns_per_line %.0f "
           "max_insert_ms %.2f base_rss_kib %ld peak_rss_kib %ld resize_ms %.2f "
           "resize_max_ms %.2f scroll_ms %.2f scroll_max_ms %.2f copy_ms %.1f "
           "copy_peak_rss_kib %ld copied_lines %ld copied_intact %d\n",
           pszPane, nLines, nBatch, static_cast<double>(nLines) / (nInsertTime / 1e9),
           cpu * 1e9 / nLines, nMaxInsert / 1e6, nBaseRss, nPeakRss, Median(resizes),
           *std::max_element(resizes.begin(), resizes.end()), Median(scrolls),
           *std::max_element(scrolls.begin(), scrolls.end()), copyMs, nCopyPeakRss, nCopiedLines,
           bIntact ? 1 : 0);
    return bIntact ? 0 : 1;
}

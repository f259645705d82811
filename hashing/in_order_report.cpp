#include "hashing/in_order_report.h"

namespace
{

enum Stage
{
    kNothing,
    kPath,     // the current-file field names it
    kProgress, // its range and start are on the bar
};

constexpr unsigned long long kStepSize = kChunkSize * kChunksPerStep;

// The chunks that the one-file walk counts for a file read to its end: every
// read that returned data, the short last one included; when the file's end
// is a failure (a read that failed, a file that shrank), only the whole chunks
// before it.
unsigned long long ChunksRead(const WalkItem& item)
{
    if (item.nError != 0)
        return item.nRead / kChunkSize;
    return (item.nRead + kChunkSize - 1) / kChunkSize;
}

} // namespace

CInOrderReport::CInOrderReport(CFileReport& report, const std::atomic<bool>& bAbandoned)
    : m_report(report), m_bAbandoned(bAbandoned)
{
}

size_t CInOrderReport::ShowInOrder(std::deque<WalkItem>& items)
{
    size_t nShown = 0;
    while (nShown < items.size() && !m_bAbandoned && ShowItem(items[nShown]))
        ++nShown;
    return nShown;
}

bool CInOrderReport::ShowItem(WalkItem& item)
{
    if (item.nReportStage == kNothing)
    {
        m_report.ShowFile(item.path.c_str());
        item.nReportStage = kPath;
    }
    if (!item.bFile || item.bOpenFailed)
    {
        m_report.ShowFailure(item.nError);
        return true;
    }
    if (item.nReportStage == kPath)
    {
        // The one-file walk looks the length up only once a whole first chunk is
        // in: a file that ends within it gets the range of its own few bytes.
        if (item.nRead < kChunkSize && !item.bReadToEnd)
            return false;
        m_report.StartProgress(item.nRead < kChunkSize ? item.nRead : item.nLength);
        item.nReportStage = kProgress;
    }
    unsigned long long nSteps =
        item.bHashed ? ChunksRead(item) / kChunksPerStep : item.nHashed / kStepSize;
    while (item.nStepsShown < nSteps && !m_bAbandoned)
        m_report.ShowProgress(++item.nStepsShown);
    if (!item.bHashed || m_bAbandoned)
        return false;
    m_report.EndProgress();
    if (item.nError != 0)
        m_report.ShowFailure(item.nError);
    else
        m_report.ShowResult(item.digest, item.name.c_str(),
                            item.realPath.empty() ? item.path.c_str() : item.realPath.c_str());
    return true;
}

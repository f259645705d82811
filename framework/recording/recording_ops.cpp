#include "framework/recording/recording_ops.h"

#include <algorithm>

RecordingOps::RecordingOps(bool bKeepRecords) : m_bKeepRecords(bKeepRecords) {}

void RecordingOps::Watch(const std::atomic<int>* pValue)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_pWatched = pValue;
}

void RecordingOps::OnRecord(std::function<void(const Record&)> fnHook)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_fnHook = std::move(fnHook);
}

void RecordingOps::SetMessageBoxResult(int nResult)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_nMessageBoxResult = nResult;
}

std::vector<RecordingOps::Record> RecordingOps::Records() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_records;
}

std::string RecordingOps::Text(int nID) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_texts.find(nID);
    return it == m_texts.end() ? std::string() : it->second.text;
}

size_t RecordingOps::MessageBoxCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nMessageBoxes;
}

bool RecordingOps::WaitFor(const std::function<bool(const std::vector<Record>&)>& pred,
                           std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, timeout, [&] { return pred(m_records); });
}

void RecordingOps::Add(Op op, int nID, long nFirst, long nSecond, const char* pszText)
{
    Record record{op, nID, nFirst, nSecond, pszText ? pszText : "", 0};
    std::function<void(const Record&)> fnHook;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_pWatched)
            record.nWatched = m_pWatched->load();
        if (m_bKeepRecords)
            m_records.push_back(record);
        fnHook = m_fnHook;
    }
    m_changed.notify_all();
    if (fnHook)
        fnHook(record);
}

// The edit controls' own rules for the selections the program makes: a start of
// -1 removes the selection and leaves the caret at the end; an end of -1 means
// the end of the text.
void RecordingOps::Select(TextModel& model, long nStart, long nEnd)
{
    size_t nLength = model.text.size();
    if (nStart < 0)
    {
        model.selStart = model.selEnd = nLength;
        return;
    }
    model.selStart = std::min<size_t>(nStart, nLength);
    model.selEnd = nEnd < 0 ? nLength : std::min<size_t>(nEnd, nLength);
    if (model.selEnd < model.selStart)
        std::swap(model.selStart, model.selEnd);
}

void RecordingOps::SetScrollPos(int nID, int nBar, int nPos, BOOL bRedraw)
{
    (void)bRedraw;
    Add(Op::SetScrollPos, nID, nBar, nPos);
}

void RecordingOps::SetSel(int nID, int nStart, int nEnd)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        Select(m_texts[nID], nStart, nEnd);
    }
    Add(Op::SetSel, nID, nStart, nEnd);
}

void RecordingOps::ScrollCaret(int nID)
{
    Add(Op::ScrollCaret, nID, 0, 0);
}

void RecordingOps::ReplaceSel(int nID, const char* pszText, BOOL bCanUndo)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        TextModel& model = m_texts[nID];
        model.text.replace(model.selStart, model.selEnd - model.selStart, pszText);
        model.selStart = model.selEnd = model.selStart + std::char_traits<char>::length(pszText);
    }
    Add(Op::ReplaceSel, nID, bCanUndo, 0, pszText);
}

void RecordingOps::ExSetSel(int nID, long nStart, long nEnd)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        Select(m_texts[nID], nStart, nEnd);
    }
    Add(Op::ExSetSel, nID, nStart, nEnd);
}

void RecordingOps::SetRange(int nID, int nLower, int nUpper)
{
    Add(Op::SetRange, nID, nLower, nUpper);
}

void RecordingOps::SetPos(int nID, int nPos)
{
    Add(Op::SetPos, nID, nPos, 0);
}

int RecordingOps::MessageBox(int nID, const char* pszText, const char* pszCaption, UINT nType)
{
    int nResult;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ++m_nMessageBoxes;
        nResult = m_nMessageBoxResult;
    }
    Add(Op::MessageBox, nID, static_cast<long>(nType), pszCaption ? 1 : 0, pszText);
    return nResult;
}

/*
 * Operations enter through Apply, which updates the text models under m_lock, stores a record when
 * records are kept, and wakes waiters and runs the hook once the lock is released. The queries
 * take the same lock and return copies, so a result is a snapshot that later operations leave
 * unchanged.
 */
#include "framework/recording/recording_ops.h"

#include <algorithm>

RecordingOps::RecordingOps(bool bKeepRecords) : m_bKeepRecords(bKeepRecords) {}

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

std::pair<size_t, size_t> RecordingOps::Selection(int nID) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_texts.find(nID);
    return it == m_texts.end() ? std::pair<size_t, size_t>()
                               : std::pair(it->second.selStart, it->second.selEnd);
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
    // pred runs with m_lock held, so it must not call this object's public methods: the mutex is
    // not recursive. On a time-out the result is pred's last answer. Without kept records it sees
    // an empty vector.
    return m_changed.wait_for(lock, timeout, [&] { return pred(m_records); });
}

int RecordingOps::Apply(const WindowOp& op)
{
    Record record{op};
    std::function<void(const Record&)> fnHook;
    int nResult;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        nResult = Model(op);
        // The hook is copied so that it can run unlocked and may itself call Records or OnRecord.
        // A hook replaced at this moment can still run once more.
        fnHook = m_fnHook;
        if (m_bKeepRecords)
            m_records.push_back(record);
    }
    m_changed.notify_all();
    if (fnHook)
        fnHook(record);
    return nResult;
}

int RecordingOps::Model(const WindowOp& op)
{
    switch (op.kind)
    {
    case WindowOp::SetSel:
    case WindowOp::ExSetSel:
        // Indexing creates an empty model the first time a control is named, so no registration is
        // needed.
        Select(m_texts[op.nID], op.nFirst, op.nSecond);
        break;
    case WindowOp::ReplaceSel:
    {
        TextModel& model = m_texts[op.nID];
        // Select keeps selStart <= selEnd <= the text's size, so this range is valid. With
        // "abcdef", selection 2 to 4 and "X", the text becomes "abXef" and the caret lands at 3.
        model.text.replace(model.selStart, model.selEnd - model.selStart, op.text);
        model.selStart = model.selEnd = model.selStart + op.text.size();
        break;
    }
    case WindowOp::AppendText:
        m_texts[op.nID].text += op.text;
        break;
    case WindowOp::MessageBox:
        ++m_nMessageBoxes;
        return m_nMessageBoxResult;
    case WindowOp::SetScrollPos:
    case WindowOp::ScrollCaret:
    case WindowOp::SetRange:
    case WindowOp::SetPos:
    case WindowOp::Notify:
        break;
    }
    return 0;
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
    // A reversed pair such as 5, 2 is stored as 2, 5, because ReplaceSel subtracts start from end
    // without a sign.
    if (model.selEnd < model.selStart)
        std::swap(model.selStart, model.selEnd);
}

std::vector<std::string> Describe(const std::vector<RecordingOps::Record>& records)
{
    std::vector<std::string> lines;
    for (const RecordingOps::Record& record : records)
        lines.push_back(Describe(record.op));
    return lines;
}

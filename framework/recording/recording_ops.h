// A back end with no window: it records every operation done to a dialog, in
// the order the operations arrive, and keeps a model of each text control's
// text. Tests watch a thread through it; benchmarks use it to measure work
// without a window.
//
// Any thread may call. A record also notes the value of one watched integer at
// that moment, so a test can see when shared state moved between operations.
#pragma once

#include "framework/window_ops.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class RecordingOps : public WindowOps
{
public:
    enum class Op
    {
        SetScrollPos,
        SetSel,
        ScrollCaret,
        ReplaceSel,
        ExSetSel,
        SetRange,
        SetPos,
        MessageBox,
    };

    struct Record
    {
        Op op;
        int nID;
        long nFirst;      // the first number argument; for MessageBox its type
        long nSecond;     // the second number argument; for MessageBox 1 when a caption was given
        std::string text; // the text argument, if any
        int nWatched;     // the watched integer when the operation arrived
    };

    // bKeepRecords false keeps only the text models: for long runs.
    explicit RecordingOps(bool bKeepRecords = true);

    void Watch(const std::atomic<int>* pValue);
    // Called on the calling thread after each operation has been recorded,
    // outside the recorder's lock.
    void OnRecord(std::function<void(const Record&)> fnHook);
    void SetMessageBoxResult(int nResult);

    std::vector<Record> Records() const;
    // The modelled text of an edit or rich edit control.
    std::string Text(int nID) const;
    size_t MessageBoxCount() const;
    // Waits until pred holds for the records, or the time-out passes.
    bool WaitFor(const std::function<bool(const std::vector<Record>&)>& pred,
                 std::chrono::milliseconds timeout = std::chrono::seconds(60));

    void SetScrollPos(int nID, int nBar, int nPos, BOOL bRedraw) override;
    void SetSel(int nID, int nStart, int nEnd) override;
    void ScrollCaret(int nID) override;
    void ReplaceSel(int nID, const char* pszText, BOOL bCanUndo) override;
    void ExSetSel(int nID, long nStart, long nEnd) override;
    void SetRange(int nID, int nLower, int nUpper) override;
    void SetPos(int nID, int nPos) override;
    int MessageBox(int nID, const char* pszText, const char* pszCaption, UINT nType) override;

private:
    struct TextModel
    {
        std::string text;
        size_t selStart = 0;
        size_t selEnd = 0;
    };

    void Add(Op op, int nID, long nFirst, long nSecond, const char* pszText = nullptr);
    static void Select(TextModel& model, long nStart, long nEnd);

    const bool m_bKeepRecords;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Record> m_records;
    std::map<int, TextModel> m_texts;
    size_t m_nMessageBoxes = 0;
    const std::atomic<int>* m_pWatched = nullptr;
    std::function<void(const Record&)> m_fnHook;
    int m_nMessageBoxResult = IDOK;
};

// A back end with no window: it records every operation done to a dialog, in
// the order the operations arrive, and keeps a model of each text control's
// text and selection. Tests watch a thread through it; benchmarks use it to
// measure work without a window.
//
// Any thread may call.
#pragma once

#include "framework/window_op_target.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class RecordingOps : public WindowOpTarget
{
public:
    struct Record
    {
        WindowOp op;
    };

    // bKeepRecords false keeps only the text models: for long runs.
    explicit RecordingOps(bool bKeepRecords = true);

    // Called on the calling thread after each operation has been recorded,
    // outside the recorder's lock.
    void OnRecord(std::function<void(const Record&)> fnHook);
    void SetMessageBoxResult(int nResult);

    std::vector<Record> Records() const;
    // The modelled text of an edit or rich edit control.
    std::string Text(int nID) const;
    // Its selection, start and end as byte offsets into Text.
    std::pair<size_t, size_t> Selection(int nID) const;
    size_t MessageBoxCount() const;
    // Waits until pred holds for the records, or the time-out passes.
    bool WaitFor(const std::function<bool(const std::vector<Record>&)>& pred,
                 std::chrono::milliseconds timeout = std::chrono::seconds(60));

    int Apply(const WindowOp& op) override;

private:
    struct TextModel
    {
        std::string text;
        size_t selStart = 0;
        size_t selEnd = 0;
    };

    // Carries op out on the models, under the lock; a MessageBox's answer.
    int Model(const WindowOp& op);
    static void Select(TextModel& model, long nStart, long nEnd);

    const bool m_bKeepRecords;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Record> m_records;
    std::map<int, TextModel> m_texts;
    size_t m_nMessageBoxes = 0;
    std::function<void(const Record&)> m_fnHook;
    int m_nMessageBoxResult = IDOK;
};

// Every record as Describe shows its operation.
std::vector<std::string> Describe(const std::vector<RecordingOps::Record>& records);

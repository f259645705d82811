// The main window: takes dropped files and folders, shows the file being
// hashed, the progress and the results, copies them and confirms closing.
//
// The queue lives in the hashing worker, which the dialog and the worker thread
// hold together, so the thread never outlives what it uses; the worker reaches
// the controls through the dialog's channel, and tells the dialog of each result
// line there, which moves the copy state on the window thread.
#pragma once

#include "framework/dialog.h"
#include "framework/gdi.h"
#include "hashing/hash_worker.h"
#include "hashing/result_store.h"
#include "ui/anchor_layout.h"
#include "ui/copy_state.h"

#include <memory>

class CKelomd5Dlg : public CDialog
{
public:
    explicit CKelomd5Dlg(CWnd* pParent = nullptr);
    ~CKelomd5Dlg() override;

    // Any time, also before the window exists; never waits for the worker.
    void EnqueuePath(const char* pszPath);
    // A check of the checksum file at pszPath, as the system menu's item makes
    // one once its file is picked; queued as a path is.
    void EnqueueCheck(const char* pszPath);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnSize(UINT nType, int cx, int cy);
    void OnGetMinMaxInfo(MINMAXINFO* pInfo);
    void OnDropFiles(HDROP hDropInfo);
    void OnGameIconClicked();
    void OnExit();
    void OnCopy();
    void ConfirmExit();
    LRESULT OnResultShown(WPARAM wParam, LPARAM lParam);
    // The system menu's checks and saving (kelomd5_dlg_check.cpp).
    void OnCheckClipboard();
    void OnCheckFile();
    void OnSaveResults();
    // A result line now in the pane (WM_RESULT_SHOWN's wParam and result): kept
    // for the checks and the saving, and marked when a check found it wrong.
    void KeepResult(WPARAM wParam, const char* pResult);

    DECLARE_MESSAGE_MAP()

private:
    const std::shared_ptr<CHashWorker> m_pWorker; // the queue
    CRichEditCtrl m_ctlResult;
    CButton m_btnExit;
    CButton m_btnCopy;
    CProgressCtrl m_ctlProgress;
    CEdit m_ctlCurrentFile;
    CEdit m_ctlGameLabel;
    CEdit m_ctlGameIcon;
    HICON m_hIcon;
    CAnchorLayout m_layout;
    CFont m_fontResult; // the pane's; the dialog outlives its window
    // A CopyState; window thread only, so it tells what the pane shows.
    int m_nCopyState = STATE_NOTHING_HASHED;
    CResultStore m_results; // every result line shown, for checking and saving
};

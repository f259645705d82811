// Modal dialogs built from the templates in the program's resources.
//
// DoModal creates the window from the template, binds the controls through
// DoDataExchange inside OnInitDialog, runs until EndDialog and destroys the
// window. Everything here belongs to the window's thread, except the channel
// (GetWindowOps), which other threads use to report to the dialog: their calls
// wait until OnInitDialog has finished, and do nothing once the window is gone.
#pragma once

#include "framework/controls.h"

#include <memory>

class WindowChannel;

// The exchange only binds controls, which works the same both ways.
class CDataExchange
{
public:
    CWnd* m_pDlgWnd;
};

// Binds rControl to the dialog's control nIDC, for both the window and the channel.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);

class CDialog : public CWnd
{
public:
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    // The result given to EndDialog, or -1 when the window cannot be created.
    INT_PTR DoModal();
    void EndDialog(int nResult);

    // The channel for other threads; it outlives the window.
    std::shared_ptr<WindowOpTarget> GetWindowOps() const;

protected:
    virtual BOOL OnInitDialog();
    virtual void DoDataExchange(CDataExchange* pDX);
    virtual void OnOK();
    virtual void OnCancel();
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    DECLARE_MESSAGE_MAP()

private:
    friend void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);

    const UINT m_nIDTemplate;
    CWnd* const m_pParentWnd;
    const std::shared_ptr<WindowChannel> m_pChannel;
};

#include "framework/win32/win32.h"

#include "framework/app.h"
#include "framework/batched_ops.h"
#include "framework/dialog.h"
#include "framework/win32/dialog_window.h"

INT_PTR CDialog::DoModal()
{
    // A dialog without a parent is owned by the application's main window.
    const CWnd* pOwner = m_pParentWnd;
    if (!pOwner && AfxGetApp() && AfxGetApp()->m_pMainWnd != this)
        pOwner = AfxGetApp()->m_pMainWnd;

    DialogWindow window(this, m_pChannel.get());
    struct Start
    {
        CDialog* pDialog;
        DialogWindow* pWindow;
    } start = {this, &window};

    // The system's dialog procedure sees only the first message: from then on
    // the window's own procedure hands everything to the message map.
    auto dialogProc = [](HWND hDialog, UINT message, WPARAM, LPARAM lParam) -> INT_PTR
    {
        if (message != WM_INITDIALOG)
            return FALSE;
        auto* pStart = reinterpret_cast<Start*>(lParam);
        pStart->pWindow->Attach(hDialog);
        const BOOL bFocusDefault = pStart->pDialog->OnInitDialog();
        // From here on other threads' operations reach the controls.
        pStart->pDialog->m_pChannel->Open();
        return bFocusDefault;
    };
    const INT_PTR nResult = DialogBoxParamA(
        GetModuleHandleA(nullptr), MAKEINTRESOURCEA(m_nIDTemplate),
        pOwner ? pOwner->m_hWnd : nullptr, dialogProc, reinterpret_cast<LPARAM>(&start));
    // Whatever arrives later is dropped: nothing of it could be seen.
    m_pChannel->Close();
    m_hWnd = nullptr;
    return nResult;
}

void CDialog::EndDialog(int nResult)
{
    ::EndDialog(m_hWnd, nResult);
}

HWND CDialog::FindControl(int nID) const
{
    return GetDlgItem(m_hWnd, nID);
}

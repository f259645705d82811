#include "framework/dialog.h"

#include "framework/app.h"
#include "framework/backend.h"
#include "framework/window_channel.h"

#include <cassert>

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, &CDialog::OnOK)
ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

namespace
{
// A dialog without a parent is owned by the application's main window.
HWND OwnerOf(const CWnd* pDialog, const CWnd* pParentWnd)
{
    const CWnd* pOwner = pParentWnd;
    if (!pOwner && AfxGetApp() && AfxGetApp()->m_pMainWnd != pDialog)
        pOwner = AfxGetApp()->m_pMainWnd;
    return pOwner ? pOwner->m_hWnd : nullptr;
}
} // namespace

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd),
      m_pChannel(std::make_shared<WindowChannel>())
{
    Bind(m_pChannel.get(), 0);
}

CDialog::~CDialog()
{
    m_pChannel->Close();
}

INT_PTR CDialog::DoModal()
{
    const INT_PTR nResult =
        backend::RunModalDialog(this, m_nIDTemplate, OwnerOf(this, m_pParentWnd),
                                [this](HWND hWnd, WindowOpTarget* pControls, WindowThread* pThread)
                                {
                                    m_hWnd = hWnd;
                                    m_pChannel->Attach(pControls, pThread);
                                    const BOOL bFocusDefault = OnInitDialog();
                                    // From here on other threads' operations reach the controls.
                                    m_pChannel->Open();
                                    return bFocusDefault;
                                });
    // Whatever arrives later is dropped: nothing of it could be seen.
    m_pChannel->Close();
    m_hWnd = nullptr;
    return nResult;
}

void CDialog::EndDialog(int nResult)
{
    if (!m_hWnd)
        return;
    // The window is over for other threads now, not once its loop has wound
    // down: what they queue meanwhile, a message box above all, would show for
    // a window that has closed.
    m_pChannel->Close();
    // A box that another thread waits for leaves its owner usable, so the owner
    // can end while the box is up: the box ends with it.
    backend::EndOwnedBoxes(m_hWnd);
    backend::EndModalDialog(m_hWnd, nResult);
}

std::shared_ptr<WindowOpTarget> CDialog::GetWindowOps() const
{
    return m_pChannel;
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::OnOK()
{
    UpdateData(TRUE);
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

BOOL CDialog::UpdateData(BOOL)
{
    CDataExchange dx = {this};
    DoDataExchange(&dx);
    return TRUE;
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    CDialog* pDialog = static_cast<CDialog*>(pDX->m_pDlgWnd);
    // Bound afresh on every exchange: a dialog run again has new windows.
    rControl.m_hWnd = backend::FindDialogControl(pDialog->m_hWnd, nIDC);
    assert(rControl.m_hWnd && "the template has no control with this id");
    rControl.Bind(pDialog->m_pChannel.get(), nIDC);
}

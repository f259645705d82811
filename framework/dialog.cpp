#include "framework/dialog.h"

#include "framework/batched_ops.h"

#include <cassert>

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, &CDialog::OnOK)
ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd),
      m_pChannel(std::make_shared<BatchedOps>())
{
    Bind(m_pChannel.get(), 0);
}

CDialog::~CDialog()
{
    m_pChannel->Close();
}

std::shared_ptr<WindowOps> CDialog::GetWindowOps() const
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

BOOL CDialog::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx = {bSaveAndValidate, this};
    DoDataExchange(&dx);
    return TRUE;
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    CDialog* pDialog = static_cast<CDialog*>(pDX->m_pDlgWnd);
    // Bound afresh on every exchange: a dialog run again has new windows.
    rControl.m_hWnd = pDialog->FindControl(nIDC);
    assert(rControl.m_hWnd && "the template has no control with this id");
    rControl.Bind(pDialog->m_pChannel.get(), nIDC);
}

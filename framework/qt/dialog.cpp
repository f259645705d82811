#include "framework/dialog.h"

#include "framework/app.h"
#include "framework/batched_ops.h"
#include "framework/qt/control_ops.h"
#include "framework/qt/dialog_widget.h"
#include "framework/qt/resources.h"

namespace
{
// A dialog without a parent is owned by the application's main window.
QWidget* OwnerWidget(const CWnd* pDialog, const CWnd* pParentWnd)
{
    const CWnd* pOwner = pParentWnd;
    if (!pOwner && AfxGetApp() && AfxGetApp()->m_pMainWnd != pDialog)
        pOwner = AfxGetApp()->m_pMainWnd;
    return pOwner ? DialogWidget::WidgetFromHandle(pOwner->m_hWnd) : nullptr;
}
} // namespace

INT_PTR CDialog::DoModal()
{
    const DLGTEMPLATEEX* pTemplate = FindDialogTemplate(m_nIDTemplate);
    if (!pTemplate)
        return -1;

    DialogWidget window(this, *pTemplate, OwnerWidget(this, m_pParentWnd));
    // The template it was made from, for whoever looks for it.
    window.setProperty("templateId", static_cast<int>(m_nIDTemplate));
    ControlOps controls(&window);
    m_hWnd = DialogWidget::ToHandle(&window);
    window.SetChannel(m_pChannel.get());
    m_pChannel->Attach(&controls, &window);

    OnInitDialog();
    // From here on other threads' operations reach the controls.
    m_pChannel->Open();
    const int nResult = window.exec();

    // Whatever arrives later is dropped: nothing of it could be seen.
    m_pChannel->Close();
    window.SetChannel(nullptr);
    m_hWnd = nullptr;
    return nResult;
}

void CDialog::EndDialog(int nResult)
{
    if (DialogWidget* pWindow = DialogWidget::FromHandle(m_hWnd))
        pWindow->EndModal(nResult);
}

HWND CDialog::FindControl(int nID) const
{
    DialogWidget* pWindow = DialogWidget::FromHandle(m_hWnd);
    return pWindow ? DialogWidget::ToHandle(pWindow->Control(nID)) : nullptr;
}

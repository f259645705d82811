#include "framework/backend.h"
#include "framework/qt/control_ops.h"
#include "framework/qt/dialog_widget.h"
#include "framework/qt/resources.h"

INT_PTR backend::RunModalDialog(CWnd* pDialog, UINT nIDTemplate, HWND hOwner,
                                const DialogCreated& fnCreated)
{
    const DLGTEMPLATEEX* pTemplate = FindDialogTemplate(nIDTemplate);
    if (!pTemplate)
        return -1;

    DialogWidget window(pDialog, *pTemplate, DialogWidget::WidgetFromHandle(hOwner));
    // The template it was made from, for whoever looks for it.
    window.setProperty("templateId", static_cast<int>(nIDTemplate));
    ControlOps controls(&window);
    fnCreated(DialogWidget::ToHandle(&window), &controls, &window);
    return window.exec();
}

void backend::EndModalDialog(HWND hDialog, int nResult)
{
    if (DialogWidget* pWindow = DialogWidget::FromHandle(hDialog))
        pWindow->done(nResult);
}

HWND backend::FindDialogControl(HWND hDialog, int nID)
{
    DialogWidget* pWindow = DialogWidget::FromHandle(hDialog);
    return pWindow ? DialogWidget::ToHandle(pWindow->Control(nID)) : nullptr;
}

/*
 * Runs a modal dialog in a DialogWindow built from a template, and lets a handle end it or find
 * its controls.
 */
#include "framework/backend.h"
#include "framework/qt/control_ops.h"
#include "framework/qt/dialog_window.h"
#include "framework/qt/resources.h"

INT_PTR backend::RunModalDialog(CWnd* pDialog, UINT nIDTemplate, HWND hOwner,
                                const DialogCreated& fnCreated)
{
    const DLGTEMPLATEEX* pTemplate = FindDialogTemplate(nIDTemplate);
    if (!pTemplate)
        return -1;

    // Window and controls live in this stack frame: the handle and the target passed to fnCreated
    // hold only until exec() returns, which it does after done() with done()'s result.
    DialogWindow window(pDialog, *pTemplate, WidgetOf(hOwner));
    // The template it was made from, for whoever looks for it.
    window.setProperty("templateId", static_cast<int>(nIDTemplate));
    ControlOps controls(&window);
    fnCreated(window.Handle(), &controls, window.Thread());
    return window.exec();
}

void backend::EndModalDialog(HWND hDialog, int nResult)
{
    if (DialogWindow* pWindow = DialogOf(hDialog))
        pWindow->done(nResult);
}

HWND backend::FindDialogControl(HWND hDialog, int nID)
{
    DialogWindow* pWindow = DialogOf(hDialog);
    return pWindow ? pWindow->ControlHandle(nID) : nullptr;
}

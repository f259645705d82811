/*
 * Shows a message box on Qt and waits for its answer, and lets an owner that is closing end the
 * boxes it still owns; a property set on the box tells ShowMessageBox which way it ended.
 */
#include "framework/qt/message_box.h"

#include "framework/backend.h"
#include "framework/qt/handles.h"
#include "framework/qt/native_text.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>

namespace
{
const char kEndedWithOwner[] = "endedWithOwner";
} // namespace

int ShowMessageBox(QWidget* pOwner, const char* pszText, const char* pszCaption, UINT nType,
                   bool bOwnerUsable)
{
    QMessageBox box(pOwner);
    box.setIcon(QMessageBox::NoIcon);
    box.setWindowTitle(TextToNative(pszCaption));
    box.setTextFormat(Qt::PlainText);
    box.setText(TextToNative(pszText));
    QPushButton* pOk = box.addButton(QMessageBox::Ok);
    QPushButton* pCancel = nullptr;
    if ((nType & 0xF) == MB_OKCANCEL)
        pCancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(pOk);
    // With OK alone, Esc counts as OK.
    box.setEscapeButton(pCancel ? pCancel : pOk);
    if (bOwnerUsable)
    {
        // exec would make the box modal, so this loop waits in its place while the owner goes on
        // taking input; finished ends it.
        box.setWindowModality(Qt::NonModal);
        QEventLoop loop;
        QObject::connect(&box, &QMessageBox::finished, &loop, &QEventLoop::quit);
        box.show();
        box.raise();
        box.activateWindow();
        loop.exec();
    }
    else
    {
        box.exec();
    }
    if (box.property(kEndedWithOwner).toBool())
        return 0;
    if (box.clickedButton() == pOk)
        return IDOK;
    if (pCancel && box.clickedButton() == pCancel)
        return IDCANCEL;
    return 0;
}

void backend::EndOwnedBoxes(HWND hOwner)
{
    QWidget* pOwner = WidgetOf(hOwner);
    if (!pOwner)
        return;
    for (QMessageBox* pBox : pOwner->findChildren<QMessageBox*>())
    {
        // Marked before done, which lets ShowMessageBox's wait end and read the mark.
        pBox->setProperty(kEndedWithOwner, true);
        pBox->done(0);
    }
}

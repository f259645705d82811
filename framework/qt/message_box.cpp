#include "framework/qt/message_box.h"

#include "framework/app.h"
#include "framework/qt/text.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>

int ShowMessageBox(QWidget* pOwner, const char* pszText, const char* pszCaption, UINT nType,
                   bool bOwnerUsable)
{
    QMessageBox box(pOwner);
    box.setIcon(QMessageBox::NoIcon);
    const char* pszTitle = pszCaption ? pszCaption : (AfxGetApp() ? AfxGetApp()->m_pszAppName : "");
    box.setWindowTitle(FromAnsi(pszTitle));
    box.setTextFormat(Qt::PlainText);
    box.setText(FromAnsi(pszText));
    QPushButton* pOk = box.addButton(QMessageBox::Ok);
    QPushButton* pCancel = nullptr;
    if ((nType & 0xF) == MB_OKCANCEL)
        pCancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(pOk);
    box.setEscapeButton(pCancel ? pCancel : pOk);
    if (bOwnerUsable)
    {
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
    if (box.property("endedWithOwner").toBool())
        return 0;
    if (box.clickedButton() == pOk)
        return IDOK;
    if (pCancel && box.clickedButton() == pCancel)
        return IDCANCEL;
    return 0;
}

/*
 * Runs Qt's file dialog behind CFileDialog: DoModal sets it up from the filter, default suffix and
 * file name the object holds, and stores the chosen path back in the object when the user accepts.
 */
#include "framework/file_dialog.h"

#include "framework/qt/handles.h"
#include "framework/qt/native_text.h"

#include <QFileDialog>
#include <QStringList>

namespace
{
// "Description|patterns|...||" as Qt's filters, "Description (patterns)".
QStringList NameFilters(const std::string& filter)
{
    const QStringList parts = QString::fromUtf8(filter.c_str()).split(u'|');
    QStringList filters;
    // Parts come in pairs, and the empty part that "||" leaves where a description should be ends
    // the list.
    for (qsizetype i = 0; i + 1 < parts.size() && !parts[i].isEmpty(); i += 2)
    {
        // Qt separates patterns with blanks: "Text|*.txt;*.log||" becomes "Text (*.txt *.log)".
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        // A description that already shows its patterns keeps them once.
        filters << (parts[i].contains(u'(') ? parts[i]
                                            : parts[i] + QStringLiteral(" (") + patterns + u')');
    }
    return filters;
}
} // namespace

INT_PTR CFileDialog::DoModal()
{
    CWnd* pParent = ParentWnd();
    QFileDialog dialog(pParent ? WidgetOf(pParent->m_hWnd) : nullptr);
    dialog.setObjectName(QStringLiteral("fileDialog"));
    dialog.setAcceptMode(m_bOpenFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // AnyFile lets a name be saved that does not exist yet.
    dialog.setFileMode(m_bOpenFileDialog ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    const QStringList filters = NameFilters(m_strFilter);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    if (!m_strDefExt.empty())
        dialog.setDefaultSuffix(QString::fromUtf8(m_strDefExt.c_str()));
    if (!m_strFileName.empty())
        dialog.selectFile(PathToNative(m_strFileName.c_str()));
    // Cancelling leaves m_strPathName as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return IDCANCEL;
    // The name's bytes as the file system holds them.
    m_strPathName = PathFromNative(dialog.selectedFiles().constFirst());
    return IDOK;
}

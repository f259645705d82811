// A field of one line that the program fills and the user may select and copy
// from: the current file's path. It shows its text as names are shown (text.h),
// left to right whatever the text's first letters, and keeps the text as it
// was given: that is what the program edits and what the clipboard gets.
// Positions in what is shown are positions in the text. Window thread only.
#pragma once

#include <QClipboard>
#include <QLineEdit>
#include <QString>

class TextField : public QLineEdit
{
    Q_OBJECT

public:
    explicit TextField(const QString& text, QWidget* pParent = nullptr);

    // The selection goes and the caret ends at the end, as setText leaves them.
    void SetText(const QString& text);
    const QString& Text() const { return m_text; }

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;

private:
    void CopyTo(QClipboard::Mode mode) const;

    QString m_text;
};

// What the window tests share: starting the application as main() does, running
// the main dialog modally with the test inside its event loop, answering the
// modal windows it opens, files to drop on it, and the digests to expect.
#pragma once

#include "app/kelomd5_app.h"
#include "framework/qt/entry.h"
#include "res/resource.h"
#include "ui/kelomd5_dlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QObject>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <openssl/evp.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>

namespace gui_test
{
// Waits are generous: the sanitizer builds are slow and machines are shared.
constexpr int kWaitMs = 20000;

inline const QString kTitle = QStringLiteral("Kelo MD5 计算工具 v1.0.3");
inline const QString kIdeographicSpace = QString(QChar(0x3000));
inline const QString kAllDone = QStringLiteral("所有任务都已经完成");
inline const QString kReadError =
    QStringLiteral("啊嘞，有奇怪的错误码混进来了（Error : 0x00000005）");
// Reading /proc/self/mem from its start fails (EIO) for every user, root included.
inline const char kUnreadablePath[] = "/proc/self/mem";

// The application's name and Qt's own texts, as main() sets them; once per process.
inline void InitApplication()
{
    static char name[] = "kelomd5";
    static char* argv[] = {name, nullptr};
    AfxInitApplication(*qApp, 1, argv);
}

// The dialog on screen that was made from this template.
inline QDialog* VisibleDialog(int nIDTemplate)
{
    for (QWidget* pWidget : QApplication::topLevelWidgets())
        if (pWidget->property("templateId").toInt() == nIDTemplate && pWidget->isVisible())
            return qobject_cast<QDialog*>(pWidget);
    return nullptr;
}

inline bool IsDialog(const QWidget* pWidget, int nIDTemplate)
{
    return pWidget->property("templateId").toInt() == nIDTemplate;
}

// The control with this id, as the system's GetDlgItem finds it.
template <typename T> T* Control(const QWidget* pWindow, int nID)
{
    for (T* pControl : pWindow->findChildren<T*>())
        if (pControl->property("controlId").toInt() == nID)
            return pControl;
    return nullptr;
}

// Runs dlg modally as the application's main window; body runs inside its event
// loop. Whatever body leaves open ends with the run, so a failing test still
// returns. DoModal's result.
inline INT_PTR RunModal(CKelomd5Dlg& dlg, const std::function<void(QDialog*)>& body)
{
    theApp.m_pMainWnd = &dlg;
    QTimer::singleShot(0,
                       [&]
                       {
                           QDialog* pWindow = VisibleDialog(IDD_MAIN_DIALOG);
                           [&]
                           {
                               QVERIFY(pWindow);
                               QVERIFY(QTest::qWaitForWindowExposed(pWindow));
                               body(pWindow);
                           }();
                           if (VisibleDialog(IDD_MAIN_DIALOG))
                               dlg.EndDialog(IDCANCEL);
                       });
    const INT_PTR nResult = dlg.DoModal();
    theApp.m_pMainWnd = nullptr;
    return nResult;
}

// Runs the event loop until the dialog ends, and no longer, as the dialog's own
// loop would, so what happens after the end is the program's doing, not the
// wait's. Whether it ended.
inline bool WaitUntilFinished(QDialog* pWindow)
{
    if (pWindow->isVisible())
    {
        QEventLoop loop;
        QObject::connect(pWindow, &QDialog::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return !pWindow->isVisible();
}

// The window a user would answer now: one opened modally over the main window,
// or else a box that a worker waits on, which leaves the main window usable.
inline QWidget* BoxToAnswer()
{
    QWidget* pModal = QApplication::activeModalWidget();
    if (pModal && !IsDialog(pModal, IDD_MAIN_DIALOG))
        return pModal;
    for (QWidget* pWidget : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(pWidget) && pWidget->isVisible())
            return pWidget;
    return nullptr;
}

// Acts once on the first box to answer that matches: a box runs its own event
// loop, so it is handled from a timer inside that loop. Stops with its owner.
class ModalWatcher
{
public:
    using Match = std::function<bool(QWidget*)>;
    using Action = std::function<void(QWidget*)>;

    ModalWatcher(Match match, Action action)
        : m_match(std::move(match)), m_action(std::move(action))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this]
                         {
                             QWidget* pModal = BoxToAnswer();
                             if (!pModal || !pModal->isVisible() || !m_match(pModal))
                                 return;
                             m_timer.stop();
                             m_bSeen = true;
                             m_action(pModal);
                         });
        m_timer.start();
    }
    ModalWatcher(const ModalWatcher&) = delete;
    ModalWatcher& operator=(const ModalWatcher&) = delete;

    bool Seen() const { return m_bSeen; }

private:
    Match m_match;
    Action m_action;
    QTimer m_timer;
    bool m_bSeen = false;
};

// A message box as it was shown.
struct BoxRecord
{
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QMessageBox::StandardButton escapeButton = QMessageBox::NoButton;
    QString okText;
    QString cancelText;
};

// Answers the next message box with answer(box), after recording it.
class BoxAnswerer
{
public:
    explicit BoxAnswerer(std::function<void(QMessageBox*)> answer)
        : m_watcher([](QWidget* pModal) { return qobject_cast<QMessageBox*>(pModal) != nullptr; },
                    [this, answer](QWidget* pModal)
                    {
                        auto* pBox = static_cast<QMessageBox*>(pModal);
                        Record(pBox);
                        answer(pBox);
                    })
    {
    }

    bool Seen() const { return m_watcher.Seen(); }
    const BoxRecord& Box() const { return m_record; }
    // The text, or a marker that no box came, for comparisons that show both.
    QString Text() const { return Seen() ? m_record.text : QStringLiteral("<no box>"); }

private:
    void Record(QMessageBox* pBox)
    {
        m_record.text = pBox->text();
        m_record.title = pBox->windowTitle();
        m_record.icon = pBox->icon();
        m_record.buttons = pBox->standardButtons();
        m_record.defaultButton = pBox->standardButton(pBox->defaultButton());
        m_record.escapeButton = pBox->standardButton(pBox->escapeButton());
        if (QAbstractButton* pOk = pBox->button(QMessageBox::Ok))
            m_record.okText = pOk->text();
        if (QAbstractButton* pCancel = pBox->button(QMessageBox::Cancel))
            m_record.cancelText = pCancel->text();
    }

    BoxRecord m_record;
    ModalWatcher m_watcher;
};

inline std::function<void(QMessageBox*)> ClickButton(QMessageBox::StandardButton button)
{
    return [button](QMessageBox* pBox)
    {
        if (QAbstractButton* pButton = pBox->button(button))
            pButton->click();
        else
            pBox->done(0);
    };
}

inline std::function<void(QMessageBox*)> PressKey(Qt::Key key)
{
    return [key](QMessageBox* pBox)
    {
        QTest::keyClick(pBox, key);
        // A key that answers nothing must not leave the box open for good.
        if (pBox->isVisible())
            pBox->done(0);
    };
}

// The exit confirmation's text, answered with Cancel; the close box asks for it.
inline QString ExitTextCancelled(QWidget* pWindow)
{
    BoxAnswerer answer(ClickButton(QMessageBox::Cancel));
    pWindow->close();
    return answer.Text();
}

// Copy's message, answered with OK.
inline QString ClickCopy(QWidget* pWindow)
{
    BoxAnswerer answer(ClickButton(QMessageBox::Ok));
    QTest::mouseClick(Control<QPushButton>(pWindow, IDC_COPY), Qt::LeftButton);
    return answer.Text();
}

// The system menu as a right click on the dialog's background opens it.
inline QMenu* OpenSystemMenu(QWidget* pWindow)
{
    const QPoint pos(4, pWindow->height() - 4);
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, pWindow->mapToGlobal(pos));
    QApplication::sendEvent(pWindow, &event);
    for (QMenu* pMenu : pWindow->findChildren<QMenu*>(QStringLiteral("systemMenu")))
        if (pMenu->isVisible())
            return pMenu;
    return nullptr;
}

inline QAction* MenuItem(QMenu* pMenu, UINT_PTR nID)
{
    for (QAction* pAction : pMenu->actions())
        if (!pAction->isSeparator() && pAction->data().toULongLong() == nID)
            return pAction;
    return nullptr;
}

// Picks the item with the mouse; the command arrives once events are processed.
inline bool ChooseSystemMenuItem(QWidget* pWindow, UINT_PTR nID)
{
    QMenu* pMenu = OpenSystemMenu(pWindow);
    QAction* pAction = pMenu ? MenuItem(pMenu, nID) : nullptr;
    if (!pAction)
    {
        if (pMenu)
            pMenu->close();
        return false;
    }
    const QPoint pos = pMenu->actionGeometry(pAction).center();
    QTest::mouseMove(pMenu, pos);
    QTest::mouseClick(pMenu, Qt::LeftButton, Qt::NoModifier, pos);
    return true;
}

// What the window made of a drag: whether it took the drag as it entered, and
// the drop.
struct DropResult
{
    bool bEntered;
    bool bDropped;
};

// A drag that enters the window and drops there, as a file manager's would. The
// list's bytes are sent as they are.
inline DropResult DropOn(QWidget* pWindow, const QByteArray& data,
                         const QString& format = QStringLiteral("text/uri-list"))
{
    QMimeData mimeData;
    mimeData.setData(format, data);
    const QPoint pos = pWindow->rect().center();
    QDragEnterEvent enter(pos, Qt::CopyAction, &mimeData, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pWindow, &enter);
    QDropEvent drop(pos, Qt::CopyAction, &mimeData, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pWindow, &drop);
    return {enter.isAccepted(), drop.isAccepted()};
}

// A local path as a file: URI, every byte outside the unreserved set escaped.
inline QByteArray FileUri(const std::string& path)
{
    return "file://" + QByteArray::fromStdString(path).toPercentEncoding("/");
}

inline std::string Md5Hex(const std::string& data)
{
    unsigned char digest[16];
    EVP_Digest(data.data(), data.size(), digest, nullptr, EVP_md5(), nullptr);
    char hex[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return hex;
}

// One line of the results pane as the window shows it.
inline QString PaneLine(const std::string& data, const QString& shownName)
{
    return QString::fromLatin1(Md5Hex(data).c_str()) + kIdeographicSpace + shownName +
           QLatin1Char('\n');
}

// Writes a file under a byte path, which need not be valid UTF-8.
inline bool WriteFile(const std::string& path, const std::string& data)
{
    FILE* pFile = std::fopen(path.c_str(), "wb");
    if (!pFile)
        return false;
    const bool bWritten = std::fwrite(data.data(), 1, data.size(), pFile) == data.size();
    return std::fclose(pFile) == 0 && bWritten;
}

// A file of nBytes zeros that takes no disk space; reading it takes seconds.
inline bool MakeSparseFile(const std::string& path, off_t nBytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool bSized = ::ftruncate(fd, nBytes) == 0;
    return ::close(fd) == 0 && bSized;
}

// The threads this process runs besides the main one that bear the main one's
// name: threads inherit it, and Qt names its own, so these are the workers.
inline int WorkerThreads()
{
    auto readComm = [](const std::string& path)
    {
        std::string comm;
        if (FILE* pFile = std::fopen(path.c_str(), "r"))
        {
            char sz[64] = {};
            if (std::fgets(sz, sizeof sz, pFile))
                comm = sz;
            std::fclose(pFile);
        }
        return comm;
    };
    const std::string self = std::to_string(::getpid());
    const std::string mainComm = readComm("/proc/self/comm");
    int nCount = 0;
    if (DIR* pDir = ::opendir("/proc/self/task"))
    {
        while (dirent* pEntry = ::readdir(pDir))
        {
            const std::string tid = pEntry->d_name;
            if (tid == "." || tid == ".." || tid == self)
                continue;
            if (readComm("/proc/self/task/" + tid + "/comm") == mainComm)
                ++nCount;
        }
        ::closedir(pDir);
    }
    return nCount;
}

// Stands in for the desktop's browser: records what the program asks to open.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> m_urls;

public slots:
    void open(const QUrl& url) { m_urls.append(url); }
};
} // namespace gui_test

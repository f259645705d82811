// The set-up the window tests share: the application started once, as main()
// starts it (on a Chinese desktop where the test asks for one), and a fresh
// temporary folder for each test function, in which Path names files. A test
// class that needs more in a set-up slot declares its own and calls this one.
#pragma once

#include "gui_test_support.h"

#include <QLocale>
#include <QObject>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <string>

namespace gui_test
{
class GuiTestBase : public QObject
{
    Q_OBJECT

public:
    enum class Desktop
    {
        Default,
        Chinese,
    };

protected:
    explicit GuiTestBase(Desktop desktop = Desktop::Default) : m_desktop(desktop) {}

    std::string Path(const std::string& name) const
    {
        return m_dir->path().toStdString() + "/" + name;
    }

    std::unique_ptr<QTemporaryDir> m_dir;

protected slots:
    void initTestCase()
    {
        // Set before the application picks its translations.
        if (m_desktop == Desktop::Chinese)
            QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
        InitApplication();
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

private:
    const Desktop m_desktop;
};
} // namespace gui_test

/*
 * Queues functions on the widget's thread, at once or after a delay, with one timer slot.
 */
#include "framework/qt/widget_thread.h"

#include <QWidget>

#include <utility>

WidgetThread::WidgetThread(QWidget* pWidget) : m_pWidget(pWidget)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    // The slot is emptied before the call, so the function may itself start the timer again.
    QObject::connect(&m_timer, &QTimer::timeout, pWidget,
                     [this] { std::exchange(m_fnTimer, nullptr)(); });
}

void WidgetThread::Post(std::function<void()> fn)
{
    // Dropped with the widget if it goes first.
    QMetaObject::invokeMethod(m_pWidget, std::move(fn), Qt::QueuedConnection);
}

void WidgetThread::StartTimer(int nMilliseconds, std::function<void()> fn)
{
    // A timer still pending is replaced.
    m_fnTimer = std::move(fn);
    m_timer.start(nMilliseconds);
}

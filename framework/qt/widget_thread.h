// The channel's way onto the window thread, through a widget's event queue:
// what is posted or timed runs on the thread that owns the widget, and is
// dropped if the widget goes first. The widget's window keeps one for as long
// as it lives.
#pragma once

#include "framework/window_channel.h"

#include <QTimer>

#include <functional>

class QWidget;

class WidgetThread : public WindowThread
{
public:
    explicit WidgetThread(QWidget* pWidget);
    WidgetThread(const WidgetThread&) = delete;
    WidgetThread& operator=(const WidgetThread&) = delete;

    void Post(std::function<void()> fn) override;
    void StartTimer(int nMilliseconds, std::function<void()> fn) override;

private:
    QWidget* const m_pWidget;
    QTimer m_timer;
    std::function<void()> m_fnTimer;
};
